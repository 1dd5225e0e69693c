// The account's last order: a summary text and the account's time.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRLastPackageUserModelDetail.h"

#include <QString>

#include <optional>

// Pairs a summary text with a nested record that its own table fills.
struct KRLastPackageModelDetail
{
    std::optional<QString> info;
    // An empty object gives a present user with no fields set; null or a non-object leaves user
    // itself absent.
    std::optional<KRLastPackageUserModelDetail> user;

    static const JsonFields<KRLastPackageModelDetail> &jsonFields()
    {
        static const auto fields = JsonFields<KRLastPackageModelDetail>()
                                       .add("info", &KRLastPackageModelDetail::info)
                                       .add("user", &KRLastPackageModelDetail::user);
        return fields;
    }
};
