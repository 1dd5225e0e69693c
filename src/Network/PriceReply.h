// The answer of the checkout price query.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/PackagePrice.h"
#include "Network/ReplyEnvelope.h"

#include <optional>

// Nests the price record in the envelope; ret_data and the sum_price inside it are separate
// optionals, so either can be absent.
struct PriceReply : ReplyEnvelope
{
    std::optional<PackagePrice> ret_data;

    static const JsonFields<PriceReply> &jsonFields()
    {
        static const auto fields =
            ReplyEnvelope::envelopeFields<PriceReply>().add("ret_data", &PriceReply::ret_data);
        return fields;
    }
};
