// The account's time: expiry, VIP periods and the remaining amount.
#pragma once

#include "Network/JsonNumber.h"
#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

// Maps the account's time values and the _num fields from one object, some as text and some as
// numbers. Each member accepts only its own JSON type, and a mismatch empties that member alone
// while the rest are still read.
struct KRLastPackageUserModelDetail
{
    std::optional<QString> expire_time;
    std::optional<QString> vip_time;
    // A number, unlike vip_time above: 0 is read here but "0" is not, and the reverse holds for
    // vip_time.
    std::optional<JsonNumber> s_vip_time;
    std::optional<QString> expire_time_format;
    std::optional<QString> sum_num;
    std::optional<QString> pc_num;
    std::optional<QString> app_num;
    std::optional<QString> plugin_num;
    // Can hold a fraction: 37.5 stays 37.5 until a caller asks for toInteger(), which gives 37.
    std::optional<JsonNumber> last_time;
    std::optional<QString> last_time_type;

    static const JsonFields<KRLastPackageUserModelDetail> &jsonFields()
    {
        static const auto fields =
            JsonFields<KRLastPackageUserModelDetail>()
                .add("expire_time", &KRLastPackageUserModelDetail::expire_time)
                .add("vip_time", &KRLastPackageUserModelDetail::vip_time)
                .add("s_vip_time", &KRLastPackageUserModelDetail::s_vip_time)
                .add("expire_time_format", &KRLastPackageUserModelDetail::expire_time_format)
                .add("sum_num", &KRLastPackageUserModelDetail::sum_num)
                .add("pc_num", &KRLastPackageUserModelDetail::pc_num)
                .add("app_num", &KRLastPackageUserModelDetail::app_num)
                .add("plugin_num", &KRLastPackageUserModelDetail::plugin_num)
                .add("last_time", &KRLastPackageUserModelDetail::last_time)
                .add("last_time_type", &KRLastPackageUserModelDetail::last_time_type);
        return fields;
    }
};
