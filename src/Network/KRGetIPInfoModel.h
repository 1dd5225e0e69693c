// A public address with its location, all as texts.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Maps a flat address record in which each field, the time included, is read from a JSON string
// only. Fields are filled independently, so an answer without city still gives the others.
struct KRGetIPInfoModel
{
    std::optional<QString> ip;
    std::optional<QString> country;
    std::optional<QString> area;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> isp;
    // Text here, whereas KRGetIPModel takes its timestamp as a number; a bare 1700 would leave
    // this one absent.
    std::optional<QString> timestamp;

    static const JsonFields<KRGetIPInfoModel> &jsonFields()
    {
        static const auto fields = JsonFields<KRGetIPInfoModel>()
                                       .add("ip", &KRGetIPInfoModel::ip)
                                       .add("country", &KRGetIPInfoModel::country)
                                       .add("area", &KRGetIPInfoModel::area)
                                       .add("province", &KRGetIPInfoModel::province)
                                       .add("city", &KRGetIPInfoModel::city)
                                       .add("isp", &KRGetIPInfoModel::isp)
                                       .add("timestamp", &KRGetIPInfoModel::timestamp);
        return fields;
    }
};
