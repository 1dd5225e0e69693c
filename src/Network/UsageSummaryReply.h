// The answer of the account's usage summary.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"
#include "Network/UsageSummary.h"

#include <optional>

// Adds a usage summary to the common reply envelope, and its own entry to the envelope's field
// table.
struct UsageSummaryReply : ReplyEnvelope
{
    // Check it before reading any figure inside.
    std::optional<UsageSummary> ret_data;

    static const JsonFields<UsageSummaryReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<UsageSummaryReply>().add(
            "ret_data", &UsageSummaryReply::ret_data);
        return fields;
    }
};
