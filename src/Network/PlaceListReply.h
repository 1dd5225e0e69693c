// The province or city list: names as texts.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"

#include <QStringList>

#include <optional>

// Adds a plain list of texts to the envelope, with no record per place; an absent list and an
// empty one remain distinct.
struct PlaceListReply : ReplyEnvelope
{
    std::optional<QStringList> ret_data;

    static const JsonFields<PlaceListReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<PlaceListReply>().add(
            "ret_data", &PlaceListReply::ret_data);
        return fields;
    }
};
