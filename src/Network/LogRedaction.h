// Keeps secrets out of console lines: a URL's session token and other secret query values are
// cut out before the URL is logged.
#pragma once

#include <QString>
#include <QUrl>

class LogRedaction
{
public:
    // The URL with the values of "token", "session_id", "password" and "sign" replaced by "…".
    static QString url(const QString &url);
    static QString url(const QUrl &url) { return LogRedaction::url(url.toString()); }
    // Any text that may quote a URL (an HTTP client's error description), cut the same way.
    static QString text(const QString &text) { return LogRedaction::url(text); }
};
