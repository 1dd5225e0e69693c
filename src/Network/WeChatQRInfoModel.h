// A WeChat login code: the image address and the scene id that is then polled.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct WeChatQRInfoModel
{
    std::optional<QString> image_url;
    std::optional<QString> sence_id;

    static const JsonFields<WeChatQRInfoModel> &jsonFields()
    {
        static const auto fields = JsonFields<WeChatQRInfoModel>()
                                       .add("image_url", &WeChatQRInfoModel::image_url)
                                       .add("sence_id", &WeChatQRInfoModel::sence_id);
        return fields;
    }
};
