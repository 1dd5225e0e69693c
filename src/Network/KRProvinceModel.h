// The province or city list: names as texts.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"

#include <QStringList>

#include <optional>

// Pairs the envelope with a flat list of texts; an absent ret_data is not the same as a present
// but empty list.
struct KRProvinceModel : KRBaseModel
{
    std::optional<QStringList> ret_data;

    static const JsonFields<KRProvinceModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRProvinceModel>().add(
            "ret_data", &KRProvinceModel::ret_data);
        return fields;
    }
};
