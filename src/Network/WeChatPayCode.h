// The WeChat Pay address that is shown as a QR code.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct WeChatPayCode
{
    std::optional<QString> url;

    static const JsonFields<WeChatPayCode> &jsonFields()
    {
        static const auto fields = JsonFields<WeChatPayCode>().add("url", &WeChatPayCode::url);
        return fields;
    }
};
