// The catalogue of service operations and their URLs.
#include "Network/ServiceEndpoints.h"

#include "Network/KRDataSource.h"
#include "Network/ServiceAddressStore.h"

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
        it = urls.insert(path, ServiceAddressStore::helper().domainPerfixString() + path);
    return *it;
}

QString ServiceEndpoints::jumpUrl(const QString &action)
{
    const QString web = ServiceAddressStore::helper().webDomainOrDefault();
    QString token = KRDataSource::share().getToken();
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
