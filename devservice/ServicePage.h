// The small web pages of the service (home, agreement, help, payment), in one look.
#pragma once

#include <QString>

class ServicePage
{
public:
    // A whole HTML page; body is HTML already escaped where it holds outside text.
    static QString html(const QString &title, const QString &body);
    static QString escape(const QString &text);
};
