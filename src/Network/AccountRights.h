// The account's rights as the account check reports them (s_vip: super-VIP).
#pragma once

#include "Network/JsonRecord.h"

#include <optional>

struct AccountRights
{
    std::optional<bool> vip;
    std::optional<bool> s_vip;

    static const JsonFields<AccountRights> &jsonFields()
    {
        static const auto fields = JsonFields<AccountRights>()
                                       .add("vip", &AccountRights::vip)
                                       .add("s_vip", &AccountRights::s_vip);
        return fields;
    }
};
