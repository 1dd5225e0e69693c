// The public address and its location as the connection screen's lookup service reports them.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Maps a flat lookup answer with no envelope around it: the address and place are texts, the time
// a number. A JSON object with none of these keys still gives a record, with all fields absent.
struct KRGetIPModel
{
    std::optional<QString> ip;
    std::optional<QString> country;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> isp;
    // Needs a bare number: 1700 is kept as an integer, "1700" leaves it absent.
    std::optional<JsonNumber> timestamp;

    static const JsonFields<KRGetIPModel> &jsonFields()
    {
        static const auto fields = JsonFields<KRGetIPModel>()
                                       .add("ip", &KRGetIPModel::ip)
                                       .add("country", &KRGetIPModel::country)
                                       .add("province", &KRGetIPModel::province)
                                       .add("city", &KRGetIPModel::city)
                                       .add("isp", &KRGetIPModel::isp)
                                       .add("timestamp", &KRGetIPModel::timestamp);
        return fields;
    }
};
