// The answer of the WeChat Pay request.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"
#include "Network/WeChatPayCode.h"

#include <optional>

// Joins the common envelope with the payment address, which is reached through two optionals:
// ret_data first, then its url.
struct WeChatPayReply : ReplyEnvelope
{
    std::optional<WeChatPayCode> ret_data;

    static const JsonFields<WeChatPayReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<WeChatPayReply>().add(
            "ret_data", &WeChatPayReply::ret_data);
        return fields;
    }
};
