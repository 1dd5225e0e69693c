// The web addresses the service announces: the user agreement page and the web site's base.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct KRInitInfoModelData
{
    std::optional<QString> orv_agreement_url;
    std::optional<QString> orv_web_domain;

    static const JsonFields<KRInitInfoModelData> &jsonFields()
    {
        static const auto fields =
            JsonFields<KRInitInfoModelData>()
                .add("orv_agreement_url", &KRInitInfoModelData::orv_agreement_url)
                .add("orv_web_domain", &KRInitInfoModelData::orv_web_domain);
        return fields;
    }
};
