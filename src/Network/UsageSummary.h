// The usage summary of the account; last_per is the remaining percentage.
#pragma once

#include "Network/JsonRecord.h"

#include <optional>

// Carries the account's usage figures as optional whole numbers, with a table mapping each JSON
// name to its member.
struct UsageSummary
{
    std::optional<qint64> total;
    std::optional<qint64> use;
    std::optional<qint64> last;
    std::optional<qint64> use_per;
    // Unset is not 0: treating a missing percentage as zero would show an account as used up.
    std::optional<qint64> last_per;

    static const JsonFields<UsageSummary> &jsonFields()
    {
        static const auto fields = JsonFields<UsageSummary>()
                                       .add("total", &UsageSummary::total)
                                       .add("use", &UsageSummary::use)
                                       .add("last", &UsageSummary::last)
                                       .add("use_per", &UsageSummary::use_per)
                                       .add("last_per", &UsageSummary::last_per);
        return fields;
    }
};
