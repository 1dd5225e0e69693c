// The login answer (password and WeChat QR login); ret_data is read as a dictionary.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"

#include <QJsonValue>

#include <optional>

struct LoginReply : ReplyEnvelope
{
    std::optional<QJsonValue> ret_data;

    static const JsonFields<LoginReply> &jsonFields()
    {
        static const auto fields =
            ReplyEnvelope::envelopeFields<LoginReply>().add("ret_data", &LoginReply::ret_data);
        return fields;
    }
};
