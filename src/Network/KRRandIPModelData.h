// A line the service picked for a one-click connection.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Holds the picked line as a flat set of optional members, and jsonFields() ties each JSON key to
// its member. It has no envelope fields of its own, as KRRandIPModel supplies those around it.
struct KRRandIPModelData
{
    std::optional<JsonNumber> id;
    std::optional<QString> ip;
    // A JsonNumber here, while KRVPNLineModelDataList keeps its port as text, so moving a line
    // between the two records needs a conversion.
    std::optional<JsonNumber> port;
    std::optional<JsonNumber> load;
    std::optional<QString> country;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> online;
    std::optional<QString> name;
    std::optional<QString> desc;
    std::optional<QString> agreement;
    std::optional<QString> ip_num;

    static const JsonFields<KRRandIPModelData> &jsonFields()
    {
        // auto keeps the finished chain by value, so the reference returned below stays valid
        // after the call. A new member needs its own add() here to be tied to a key.
        static const auto fields = JsonFields<KRRandIPModelData>()
                                       .add("id", &KRRandIPModelData::id)
                                       .add("ip", &KRRandIPModelData::ip)
                                       .add("port", &KRRandIPModelData::port)
                                       .add("load", &KRRandIPModelData::load)
                                       .add("country", &KRRandIPModelData::country)
                                       .add("province", &KRRandIPModelData::province)
                                       .add("city", &KRRandIPModelData::city)
                                       .add("online", &KRRandIPModelData::online)
                                       .add("name", &KRRandIPModelData::name)
                                       .add("desc", &KRRandIPModelData::desc)
                                       .add("agreement", &KRRandIPModelData::agreement)
                                       .add("ip_num", &KRRandIPModelData::ip_num);
        return fields;
    }
};
