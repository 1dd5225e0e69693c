// The package catalogue.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRBuyInfoModelDetail.h"

#include <QList>

#include <optional>

// Combines the envelope with a list of packages: an empty array gives a present, empty list, while
// a missing or null ret_data gives none.
struct KRBuyInfoModel : KRBaseModel
{
    std::optional<QList<KRBuyInfoModelDetail>> ret_data;

    static const JsonFields<KRBuyInfoModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRBuyInfoModel>().add(
            "ret_data", &KRBuyInfoModel::ret_data);
        return fields;
    }
};
