// One past order of the account.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Records one order with optional members throughout; OrderListReply holds a list of them, and the
// envelope fields stay in that reply.
struct Order
{
    std::optional<QString> name;
    std::optional<qint64> create_time;
    std::optional<QString> order_id;
    std::optional<QString> pak_name;
    // A text, so convert it before adding up or comparing amounts: as texts, "9" sorts after "10".
    std::optional<QString> money;

    static const JsonFields<Order> &jsonFields()
    {
        static const auto fields = JsonFields<Order>()
                                       .add("name", &Order::name)
                                       .add("create_time", &Order::create_time)
                                       .add("order_id", &Order::order_id)
                                       .add("pak_name", &Order::pak_name)
                                       .add("money", &Order::money);
        return fields;
    }
};
