// The answer of the account's last order.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRLastPackageModelDetail.h"

#include <optional>

// Adds the last order to the envelope; the user record sits inside it, so a full answer runs three
// tables, one within the other.
struct KRLastPackageModel : KRBaseModel
{
    std::optional<KRLastPackageModelDetail> ret_data;

    static const JsonFields<KRLastPackageModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRLastPackageModel>().add(
            "ret_data", &KRLastPackageModel::ret_data);
        return fields;
    }
};
