// Keeps secrets out of console lines.
#include "Network/LogRedaction.h"

#include <QRegularExpression>

QString LogRedaction::url(const QString &url)
{
    // A value runs to the next '&' or '#'; a session token may carry CR LF and Base64 symbols.
    static const QRegularExpression secret(
        QStringLiteral("([?&](?:token|session_id|password|re_password|sign)=)[^&#]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString redacted = url;
    redacted.replace(secret, QStringLiteral("\\1…"));
    return redacted;
}
