// A line the service picked for a one-click connection.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Keeps the picked line as optional members, each bound to its JSON key in jsonFields().
// RandomLineReply carries one such record as its payload, so the result code and message are found
// there and not here.
struct RandomLine
{
    std::optional<JsonNumber> id;
    std::optional<QString> ip;
    // A JsonNumber, as are id and load, while the other members are texts; ip_num is a text
    // despite its name.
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

    static const JsonFields<RandomLine> &jsonFields()
    {
        // The static owns the finished table, so callers may keep the returned reference. A member
        // left out of this chain would have no key tied to it.
        static const auto fields = JsonFields<RandomLine>()
                                       .add("id", &RandomLine::id)
                                       .add("ip", &RandomLine::ip)
                                       .add("port", &RandomLine::port)
                                       .add("load", &RandomLine::load)
                                       .add("country", &RandomLine::country)
                                       .add("province", &RandomLine::province)
                                       .add("city", &RandomLine::city)
                                       .add("online", &RandomLine::online)
                                       .add("name", &RandomLine::name)
                                       .add("desc", &RandomLine::desc)
                                       .add("agreement", &RandomLine::agreement)
                                       .add("ip_num", &RandomLine::ip_num);
        return fields;
    }
};
