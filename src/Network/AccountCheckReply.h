// The answer of the account check that gates the tunnel.
#pragma once

#include "Network/AccountRights.h"
#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"

#include <optional>

struct AccountCheckReply : ReplyEnvelope
{
    std::optional<AccountRights> ret_data;

    static const JsonFields<AccountCheckReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<AccountCheckReply>().add(
            "ret_data", &AccountCheckReply::ret_data);
        return fields;
    }
};
