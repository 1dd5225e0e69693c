// The answer of the account's usage summary.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRHomePageModelDetail.h"

#include <optional>

// Combines the envelope with one usage record; an empty ret_data object gives a present record
// whose own fields are all absent.
struct KRHomePageModel : KRBaseModel
{
    std::optional<KRHomePageModelDetail> ret_data;

    static const JsonFields<KRHomePageModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRHomePageModel>().add(
            "ret_data", &KRHomePageModel::ret_data);
        return fields;
    }
};
