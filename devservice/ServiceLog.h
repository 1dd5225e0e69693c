// The reference service's log: one line per request, never with a secret in it.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcDevService)

class ServiceLog
{
public:
    // "path?query" with the value of every "token" item cut out.
    static QString redacted(const QString &path, const QUrlQuery &query);
};
