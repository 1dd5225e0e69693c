// The account's last order: a summary text and the account's time.
#pragma once

#include "Network/AccountTime.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct LastOrderSummary
{
    std::optional<QString> info;
    std::optional<AccountTime> user;

    static const JsonFields<LastOrderSummary> &jsonFields()
    {
        static const auto fields = JsonFields<LastOrderSummary>()
                                       .add("info", &LastOrderSummary::info)
                                       .add("user", &LastOrderSummary::user);
        return fields;
    }
};
