#include "UI/Toolkit/BrowserOpener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

QString BrowserOpener::redacted(const QString &text)
{
    static const QRegularExpression token(QStringLiteral("([?&]token=)[^&#]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString copy = text;
    return copy.replace(token, QStringLiteral("\\1<cut>"));
}

bool BrowserOpener::openUrl(const QString &text)
{
    qInfo().noquote() << "open" << redacted(text);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qInfo().noquote() << "not a web address:" << redacted(text);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
