// The answer carrying the service's web addresses.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRInitInfoModelData.h"

#include <optional>

// Adds the announced addresses to the envelope; both the record and each address in it are
// optional, so callers test two levels.
struct KRInitInfoModel : KRBaseModel
{
    std::optional<KRInitInfoModelData> ret_data;

    static const JsonFields<KRInitInfoModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRInitInfoModel>().add(
            "ret_data", &KRInitInfoModel::ret_data);
        return fields;
    }
};
