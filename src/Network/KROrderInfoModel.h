// The account's orders of one month.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KROrderInfoModelDetail.h"

#include <QList>

#include <optional>

// Adds a list of past orders to the envelope, in array order; non-object elements are skipped, so
// the list can be shorter than the array.
struct KROrderInfoModel : KRBaseModel
{
    std::optional<QList<KROrderInfoModelDetail>> ret_data;

    static const JsonFields<KROrderInfoModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KROrderInfoModel>().add(
            "ret_data", &KROrderInfoModel::ret_data);
        return fields;
    }
};
