/*
 * Renders a request's path and query for the log, masking the values of "token" and "session_id".
 */
#include "devservice/ServiceLog.h"

Q_LOGGING_CATEGORY(lcDevService, "orvaneip.devservice")

QString ServiceLog::redacted(const QString &path, const QUrlQuery &query)
{
    if (query.isEmpty())
        return path;
    QStringList items;
    const auto list = query.queryItems(QUrl::PrettyDecoded);
    for (const auto &item : list) {
        // Names match in any letter case, so "Token=x&n=1" is logged as "Token=(cut)&n=1": the key
        // stays visible and other items keep their values.
        const bool secret =
            item.first.compare(QLatin1String("token"), Qt::CaseInsensitive) == 0 ||
            item.first.compare(QLatin1String("session_id"), Qt::CaseInsensitive) == 0;
        items << item.first + QLatin1Char('=') + (secret ? QStringLiteral("(cut)") : item.second);
    }
    return path + QLatin1Char('?') + items.join(QLatin1Char('&'));
}
