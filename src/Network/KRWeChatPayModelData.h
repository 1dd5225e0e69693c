// The WeChat Pay address that is shown as a QR code.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct KRWeChatPayModelData
{
    std::optional<QString> url;

    static const JsonFields<KRWeChatPayModelData> &jsonFields()
    {
        static const auto fields =
            JsonFields<KRWeChatPayModelData>().add("url", &KRWeChatPayModelData::url);
        return fields;
    }
};
