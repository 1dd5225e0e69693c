// The answer of the WeChat Pay request.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/KRWeChatPayModelData.h"

#include <optional>

// Puts the optional payment address record beside the envelope fields; both ret_data and the url
// inside it can be absent, so check each in turn.
struct KRWeChatPayModel : KRBaseModel
{
    std::optional<KRWeChatPayModelData> ret_data;

    static const JsonFields<KRWeChatPayModel> &jsonFields()
    {
        static const auto fields = KRBaseModel::envelopeFields<KRWeChatPayModel>().add(
            "ret_data", &KRWeChatPayModel::ret_data);
        return fields;
    }
};
