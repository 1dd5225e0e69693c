// One past order of the account.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Maps one order from its JSON object: four texts and an integer time. An order that lacks some
// keys still enters the list, with those fields absent.
struct KROrderInfoModelDetail
{
    std::optional<QString> name;
    std::optional<qint64> create_time;
    std::optional<QString> order_id;
    std::optional<QString> pak_name;
    // Stays text, so "12.50" keeps its trailing zero; a bare 12.5 leaves it absent.
    std::optional<QString> money;

    static const JsonFields<KROrderInfoModelDetail> &jsonFields()
    {
        static const auto fields = JsonFields<KROrderInfoModelDetail>()
                                       .add("name", &KROrderInfoModelDetail::name)
                                       .add("create_time", &KROrderInfoModelDetail::create_time)
                                       .add("order_id", &KROrderInfoModelDetail::order_id)
                                       .add("pak_name", &KROrderInfoModelDetail::pak_name)
                                       .add("money", &KROrderInfoModelDetail::money);
        return fields;
    }
};
