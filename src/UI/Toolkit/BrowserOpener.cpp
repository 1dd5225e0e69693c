#include "UI/Toolkit/BrowserOpener.h"

#include "Platform/HttpClient.h"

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
    // Addresses come from the service: only web pages go to the desktop, never a local file,
    // a share or a launcher that the desktop would run.
    if (!HttpClient::isWebAddress(url)) {
        qInfo().noquote() << "not a web address:" << redacted(text);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
