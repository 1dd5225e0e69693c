// The answer of the random-line request.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/RandomLine.h"
#include "Network/ReplyEnvelope.h"

#include <optional>

// Adds a single optional line to the envelope, not a list; check that ret_data is present before
// using the line's own optionals.
struct RandomLineReply : ReplyEnvelope
{
    std::optional<RandomLine> ret_data;

    static const JsonFields<RandomLineReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<RandomLineReply>().add(
            "ret_data", &RandomLineReply::ret_data);
        return fields;
    }
};
