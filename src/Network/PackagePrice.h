// The price of a package with its coupon applied.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <optional>

struct PackagePrice
{
    std::optional<JsonNumber> sum_price;

    static const JsonFields<PackagePrice> &jsonFields()
    {
        static const auto fields =
            JsonFields<PackagePrice>().add("sum_price", &PackagePrice::sum_price);
        return fields;
    }
};
