// The price of a package with its coupon applied.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <optional>

struct KRPayMoneyModelDetail
{
    std::optional<JsonNumber> sum_price;

    static const JsonFields<KRPayMoneyModelDetail> &jsonFields()
    {
        static const auto fields =
            JsonFields<KRPayMoneyModelDetail>().add("sum_price", &KRPayMoneyModelDetail::sum_price);
        return fields;
    }
};
