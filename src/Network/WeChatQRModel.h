// The answer carrying a WeChat login code.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/KRBaseModel.h"
#include "Network/WeChatQRInfoModel.h"

#include <optional>

// Pairs the KRBaseModel envelope with a WeChatQRInfoModel, whereas WeChatLoginCodeReply builds on
// ReplyEnvelope; the two types are not interchangeable.
struct WeChatQRModel : KRBaseModel
{
    std::optional<WeChatQRInfoModel> ret_data;

    static const JsonFields<WeChatQRModel> &jsonFields()
    {
        static const auto fields =
            KRBaseModel::envelopeFields<WeChatQRModel>().add("ret_data", &WeChatQRModel::ret_data);
        return fields;
    }
};
