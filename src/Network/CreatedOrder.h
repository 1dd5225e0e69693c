// A created order: its type and the order number the payment pages take.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct CreatedOrder
{
    std::optional<QString> type;
    std::optional<QString> order;

    static const JsonFields<CreatedOrder> &jsonFields()
    {
        static const auto fields = JsonFields<CreatedOrder>()
                                       .add("type", &CreatedOrder::type)
                                       .add("order", &CreatedOrder::order);
        return fields;
    }
};
