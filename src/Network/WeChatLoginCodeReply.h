// The answer carrying a WeChat login code.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"
#include "Network/WeChatLoginCode.h"

#include <optional>

// Extends the common envelope with a login code; the image address and scene id inside are
// optional too, so both levels need checking.
struct WeChatLoginCodeReply : ReplyEnvelope
{
    std::optional<WeChatLoginCode> ret_data;

    static const JsonFields<WeChatLoginCodeReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<WeChatLoginCodeReply>().add(
            "ret_data", &WeChatLoginCodeReply::ret_data);
        return fields;
    }
};
