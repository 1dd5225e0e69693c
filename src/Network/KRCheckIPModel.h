// The answer of the account check that gates the tunnel.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRCheckIPModelData.h"

#include <optional>

struct KRCheckIPModel : KRBaseModel
{
    std::optional<KRCheckIPModelData> ret_data;

    static const JsonFields<KRCheckIPModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRCheckIPModel>().add(
            "ret_data", &KRCheckIPModel::ret_data);
        return fields;
    }
};
