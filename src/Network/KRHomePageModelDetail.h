// The usage summary of the account; last_per is the remaining percentage.
#pragma once

#include "Network/JsonRecord.h"

#include <optional>

// Maps the usage figures to 64-bit integers, each read from its own key; nothing here computes one
// figure from another.
struct KRHomePageModelDetail
{
    std::optional<qint64> total;
    std::optional<qint64> use;
    std::optional<qint64> last;
    std::optional<qint64> use_per;
    // A fraction loses its decimals, so 37.9 reads as 37; absent differs from 0, so test the
    // optional before using the value.
    std::optional<qint64> last_per;

    static const JsonFields<KRHomePageModelDetail> &jsonFields()
    {
        static const auto fields = JsonFields<KRHomePageModelDetail>()
                                       .add("total", &KRHomePageModelDetail::total)
                                       .add("use", &KRHomePageModelDetail::use)
                                       .add("last", &KRHomePageModelDetail::last)
                                       .add("use_per", &KRHomePageModelDetail::use_per)
                                       .add("last_per", &KRHomePageModelDetail::last_per);
        return fields;
    }
};
