// The account's orders of one month.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/Order.h"
#include "Network/ReplyEnvelope.h"

#include <QList>

#include <optional>

// Adds the optional order list to the envelope; a present empty list means no orders were given,
// while an absent one means no payload.
struct OrderListReply : ReplyEnvelope
{
    std::optional<QList<Order>> ret_data;

    static const JsonFields<OrderListReply> &jsonFields()
    {
        static const auto fields = ReplyEnvelope::envelopeFields<OrderListReply>().add(
            "ret_data", &OrderListReply::ret_data);
        return fields;
    }
};
