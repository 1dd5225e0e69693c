// The account's rights as the account check reports them (s_vip: super-VIP).
#pragma once

#include "Network/JsonRecord.h"

#include <optional>

struct KRCheckIPModelData
{
    std::optional<bool> vip;
    std::optional<bool> s_vip;

    static const JsonFields<KRCheckIPModelData> &jsonFields()
    {
        static const auto fields = JsonFields<KRCheckIPModelData>()
                                       .add("vip", &KRCheckIPModelData::vip)
                                       .add("s_vip", &KRCheckIPModelData::s_vip);
        return fields;
    }
};
