// The answer of the checkout order creation.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRPayInfoModelDetail.h"

#include <optional>

// Adds an optional order record to the KRBaseModel envelope, so an answer without ret_data stays
// distinct from an order whose own fields are absent.
struct KRPayInfoModel : KRBaseModel
{
    std::optional<KRPayInfoModelDetail> ret_data;

    static const JsonFields<KRPayInfoModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRPayInfoModel>().add(
            "ret_data", &KRPayInfoModel::ret_data);
        return fields;
    }
};
