// The web addresses the service announces: the user agreement page and the web site's base.
#pragma once

#include "Network/JsonRecord.h"

#include <QString>

#include <optional>

struct WebAddresses
{
    std::optional<QString> orv_agreement_url;
    std::optional<QString> orv_web_domain;

    static const JsonFields<WebAddresses> &jsonFields()
    {
        static const auto fields = JsonFields<WebAddresses>()
                                       .add("orv_agreement_url", &WebAddresses::orv_agreement_url)
                                       .add("orv_web_domain", &WebAddresses::orv_web_domain);
        return fields;
    }
};
