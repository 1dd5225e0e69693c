// The envelope of every service answer: the result code, the message for the user and ret
// (0 success, 1 refused). Answers with a payload add ret_data in a record of their own.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct ReplyEnvelope
{
    std::optional<QString> code;
    std::optional<QString> msg;
    std::optional<qint64> ret;

    // The envelope's fields for record T (ReplyEnvelope itself or a subclass with ret_data).
    template <typename T> static JsonFields<T> envelopeFields()
    {
        JsonFields<T> fields;
        fields.add("code", &ReplyEnvelope::code)
            .add("msg", &ReplyEnvelope::msg)
            .add("ret", &ReplyEnvelope::ret);
        return fields;
    }

    static const JsonFields<ReplyEnvelope> &jsonFields()
    {
        static const auto fields = envelopeFields<ReplyEnvelope>();
        return fields;
    }
};
