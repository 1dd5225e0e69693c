// A created order: its type and the order number the payment pages take.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct KRPayInfoModelDetail
{
    std::optional<QString> type;
    std::optional<QString> order;

    static const JsonFields<KRPayInfoModelDetail> &jsonFields()
    {
        static const auto fields = JsonFields<KRPayInfoModelDetail>()
                                       .add("type", &KRPayInfoModelDetail::type)
                                       .add("order", &KRPayInfoModelDetail::order);
        return fields;
    }
};
