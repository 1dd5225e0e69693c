// The answer of the random-line request.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRRandIPModelData.h"

#include <optional>

// Carries one picked line inside the envelope; ret_data holds no value by default, so test it
// before reading the line.
struct KRRandIPModel : KRBaseModel
{
    std::optional<KRRandIPModelData> ret_data;

    static const JsonFields<KRRandIPModel> &jsonFields()
    {
        static const auto fields =
            KRBaseModel::envelopeFields<KRRandIPModel>().add("ret_data", &KRRandIPModel::ret_data);
        return fields;
    }
};
