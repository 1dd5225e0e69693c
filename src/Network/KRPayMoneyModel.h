// The answer of the checkout price query.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRPayMoneyModelDetail.h"

#include <optional>

// Joins the price record to the KRBaseModel fields; the combined table is built on the first
// jsonFields() call and the same object is returned afterwards.
struct KRPayMoneyModel : KRBaseModel
{
    std::optional<KRPayMoneyModelDetail> ret_data;

    static const JsonFields<KRPayMoneyModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRPayMoneyModel>().add(
            "ret_data", &KRPayMoneyModel::ret_data);
        return fields;
    }
};
