// The answer of the account's last order.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/LastOrderSummary.h"
#include "Network/ReplyEnvelope.h"

#include <optional>

// Extends the code, msg and ret fields with the last order's summary; ret_data is absent by
// default, which differs from a summary without info.
struct LastOrderReply : ReplyEnvelope
{
    std::optional<LastOrderSummary> ret_data;

    static const JsonFields<LastOrderReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<LastOrderReply>().add(
            "ret_data", &LastOrderReply::ret_data);
        return fields;
    }
};
