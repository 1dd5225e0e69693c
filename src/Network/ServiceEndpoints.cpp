// The catalogue of service operations and their URLs.
#include "Network/ServiceEndpoints.h"

#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"

#include <QHash>
#include <QUrl>

namespace {

QHash<QString, QString> &formedUrls()
{
    // Main thread only, like every shared object of the client.
    static QHash<QString, QString> urls;
    return urls;
}

} // namespace

QString ServiceEndpoints::url(const char *path)
{
    return url(QString::fromLatin1(path));
}

QString ServiceEndpoints::url(const QString &path)
{
    auto &urls = formedUrls();
    auto it = urls.constFind(path);
    if (it == urls.constEnd())
        it = urls.insert(path, ServiceAddressStore::helper().serviceAddress() + path);
    return *it;
}

bool ServiceEndpoints::isOwnWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!HttpClient::isWebAddress(url) || !url.userInfo().isEmpty())
        return false;
    const auto sameHost = [&url](const QString &other) {
        return url.host().compare(QUrl(other).host(), Qt::CaseInsensitive) == 0;
    };
    return sameHost(ServiceSettings::current().defaultWebAddress) ||
           sameHost(ServiceAddressStore::helper().serviceAddress());
}

QString ServiceEndpoints::jumpUrl(const QString &action)
{
    const QString web = ServiceAddressStore::helper().webDomainOrDefault();
    // The token opens the account's pages: it goes only to the service's own web site.
    QString token = isOwnWebAddress(web) ? LoginSession::share().getToken() : QString();
    token.remove(QStringLiteral("\r\n"));
    return web + QLatin1String(JumpPage) + action + QStringLiteral("&token=") + token;
}

namespace {
QString orderQuery(const QString &order)
{
    // The order number is the service's text; encoded, it cannot add parameters or a path.
    return QStringLiteral("?order=") + QString::fromLatin1(QUrl::toPercentEncoding(order));
}
} // namespace

QString ServiceEndpoints::aliPayPageUrl(const QString &order)
{
    return url(AliPay) + orderQuery(order);
}

QString ServiceEndpoints::weChatPayCodeUrl(const QString &order)
{
    return url(WeChatPay) + orderQuery(order);
}

void ServiceEndpoints::resetForTesting()
{
    formedUrls().clear();
}
