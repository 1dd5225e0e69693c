// The answer of the checkout order creation.
#pragma once

#include "Network/CreatedOrder.h"
#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"

#include <optional>

// Adds the created order to the reply envelope, so one pass over the table fills both; a ret_data
// that is not an object leaves it absent.
struct CreatedOrderReply : ReplyEnvelope
{
    std::optional<CreatedOrder> ret_data;

    static const JsonFields<CreatedOrderReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<CreatedOrderReply>().add(
            "ret_data", &CreatedOrderReply::ret_data);
        return fields;
    }
};
