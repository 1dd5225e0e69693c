// The answer of the line list: one page of lines.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/LinePage.h"
#include "Network/ReplyEnvelope.h"

#include <optional>

struct LineListReply : ReplyEnvelope
{
    std::optional<LinePage> ret_data;

    static const JsonFields<LineListReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<LineListReply>().add(
            "ret_data", &LineListReply::ret_data);
        return fields;
    }
};
