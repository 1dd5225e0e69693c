// The public address and its location as the connection screen's lookup service reports them.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Stands on its own and does not derive from ReplyEnvelope: the address and location keys sit at
// the top level, with no code, msg or ret to test. Success therefore has to be judged from the
// members themselves, and as each is optional, an address may come without a location.
struct PublicAddressReply
{
    std::optional<QString> ip;
    std::optional<QString> country;
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> isp;
    std::optional<JsonNumber> timestamp;

    static const JsonFields<PublicAddressReply> &jsonFields()
    {
        static const auto fields = JsonFields<PublicAddressReply>()
                                       .add("ip", &PublicAddressReply::ip)
                                       .add("country", &PublicAddressReply::country)
                                       .add("province", &PublicAddressReply::province)
                                       .add("city", &PublicAddressReply::city)
                                       .add("isp", &PublicAddressReply::isp)
                                       .add("timestamp", &PublicAddressReply::timestamp);
        return fields;
    }
};
