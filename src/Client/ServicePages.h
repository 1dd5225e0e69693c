// The service's web pages that the screens open in a browser.
#pragma once

#include <QString>

#include <optional>

class ServicePages
{
public:
    // The page to set a forgotten password anew; the session's token goes along only to the
    // service's own web site.
    static QString forgottenPassword();
    // The user agreement page the service announced; nothing before it announced one.
    static std::optional<QString> agreement();
};
