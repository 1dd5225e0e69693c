// The account's time: expiry, VIP periods and the remaining amount.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// The record of the account's time values. Every field is optional, so a value that was not given
// can be told from an empty text or a zero.
struct AccountTime
{
    std::optional<QString> expire_time;
    std::optional<QString> vip_time;
    // This field and last_time are JsonNumber, while the other fields are text; code that reads
    // the record has to treat the two kinds differently.
    std::optional<JsonNumber> s_vip_time;
    std::optional<QString> expire_time_format;
    std::optional<QString> sum_num;
    std::optional<QString> pc_num;
    std::optional<QString> app_num;
    std::optional<QString> plugin_num;
    std::optional<JsonNumber> last_time;
    std::optional<QString> last_time_type;

    static const JsonFields<AccountTime> &jsonFields()
    {
        // Built on the first call and shared afterwards. Each key is spelled like its member, and
        // a new member needs its own entry here to be part of the mapping.
        static const auto fields = JsonFields<AccountTime>()
                                       .add("expire_time", &AccountTime::expire_time)
                                       .add("vip_time", &AccountTime::vip_time)
                                       .add("s_vip_time", &AccountTime::s_vip_time)
                                       .add("expire_time_format", &AccountTime::expire_time_format)
                                       .add("sum_num", &AccountTime::sum_num)
                                       .add("pc_num", &AccountTime::pc_num)
                                       .add("app_num", &AccountTime::app_num)
                                       .add("plugin_num", &AccountTime::plugin_num)
                                       .add("last_time", &AccountTime::last_time)
                                       .add("last_time_type", &AccountTime::last_time_type);
        return fields;
    }
};
