// The answer carrying the service's web addresses.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"
#include "Network/WebAddresses.h"

#include <optional>

// Wraps the announced web addresses in the common envelope.
struct WebAddressesReply : ReplyEnvelope
{
    std::optional<WebAddresses> ret_data;

    static const JsonFields<WebAddressesReply> &jsonFields()
    {
        // Starting from envelopeFields keeps the envelope's own entries in the table; a bare
        // JsonFields would lose them.
        static const auto fields = ReplyEnvelope::envelopeFields<WebAddressesReply>().add(
            "ret_data", &WebAddressesReply::ret_data);
        return fields;
    }
};
