// A WeChat login code: the image address and the scene id that is then polled.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct WeChatLoginCode
{
    std::optional<QString> image_url;
    std::optional<QString> sence_id;

    static const JsonFields<WeChatLoginCode> &jsonFields()
    {
        static const auto fields = JsonFields<WeChatLoginCode>()
                                       .add("image_url", &WeChatLoginCode::image_url)
                                       .add("sence_id", &WeChatLoginCode::sence_id);
        return fields;
    }
};
