// The answer of the line list: one page of lines.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRVPNLineModelData.h"

#include <optional>

struct KRVPNLineModel : KRBaseModel
{
    std::optional<KRVPNLineModelData> ret_data;

    static const JsonFields<KRVPNLineModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRVPNLineModel>().add(
            "ret_data", &KRVPNLineModel::ret_data);
        return fields;
    }
};
