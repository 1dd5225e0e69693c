/*
 * Keeps the addresses and ports at which the service can be reached while the firewall table is
 * up. resolve gathers the hosts of serviceUrls, looks them up and replaces m_hosts in one step
 * when the last answer is in; the result is then stored in the settings, from which the
 * constructor fills m_hosts in a later process. endpoints flattens the same map for the firewall,
 * and setPinned hands it to the shared HTTP client, so both work from the same addresses.
 */
#include "Firewall/ServiceAllowance.h"

#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Settings.h"

#include <QHostInfo>
#include <QPointer>

#include <memory>

ServiceAllowance::ServiceAllowance(QObject *parent) : QObject(parent)
{
    const QVariantMap stored = Settings::value(Settings::LeakProtectionServiceHosts).toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        Host host;
        for (const QString &a : entry.value(QStringLiteral("addresses")).toStringList())
            if (const QHostAddress address(a); !address.isNull())
                host.addresses << address;
        // The range is checked before the cast, since quint16 would wrap: 70000 would turn into
        // port 4464.
        for (const QVariant &p : entry.value(QStringLiteral("ports")).toList())
            if (const int port = p.toInt(); port > 0 && port <= 0xffff)
                host.ports << quint16(port);
        // An entry needs both parts to yield an endpoint, so one left without a valid address or
        // port is dropped.
        if (!host.addresses.isEmpty() && !host.ports.isEmpty())
            m_hosts.insert(it.key(), host);
    }
}

void ServiceAllowance::store() const
{
    QVariantMap stored;
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it) {
        QStringList addresses;
        for (const QHostAddress &a : it->addresses)
            addresses << a.toString();
        QVariantList ports;
        // The map keys, the int ports and the address texts must match what the constructor reads
        // back.
        for (const quint16 p : it->ports)
            ports << int(p);
        stored.insert(it.key(), QVariantMap{{QStringLiteral("addresses"), addresses},
                                            {QStringLiteral("ports"), ports}});
    }
    Settings::setValue(Settings::LeakProtectionServiceHosts, stored);
}

QList<QUrl> ServiceAllowance::serviceUrls()
{
    // The operations a connection needs; they are formed under the service address now, as
    // their first use a moment later would form them.
    return {QUrl(ServiceAddressStore::helper().serviceAddress()),
            QUrl(ServiceEndpoints::url(ServiceEndpoints::CheckAccountEnable)),
            QUrl(ServiceEndpoints::url(ServiceEndpoints::GetRandomServer)),
            QUrl(ServiceEndpoints::url(ServiceEndpoints::GetServerList)),
            QUrl(ServiceSettings::current().ipLookupAddress)};
}

void ServiceAllowance::resolve(std::function<void()> done)
{
    // Groups the URLs by host, so that each name is looked up once however many operations share
    // it. Two https URLs on one host without an explicit port give a single entry with port 443.
    QHash<QString, QList<quint16>> wanted;
    for (const QUrl &url : serviceUrls()) {
        if (!HttpClient::isWebAddress(url))
            continue;
        const quint16 port = quint16(url.port(
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
        QList<quint16> &ports = wanted[url.host().toLower()];
        if (!ports.contains(port))
            ports << port;
    }
    // Hosts no longer asked go; a host that does not resolve now keeps what it had.
    auto fresh = std::make_shared<QHash<QString, Host>>();
    // One more than the number of hosts, for the queued call at the end. Two hosts start it at 3;
    // with no host at all it starts at 1, and done still runs.
    auto left = std::make_shared<qsizetype>(wanted.size() + 1);
    QPointer<ServiceAllowance> self(this);
    auto finished = [self, fresh, left, done] {
        if (--*left > 0 || !self)
            return;
        // Replaced as a whole, so until the last answer endpoints() keeps returning the previous
        // set.
        self->m_hosts = *fresh;
        self->store();
        // The pins still point at the old addresses, so they are set again from the new map.
        if (self->m_pinned)
            self->setPinned(true);
        done();
    };
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QString host = it.key();
        const QList<quint16> ports = it.value();
        const QHostAddress literal(host);
        if (!literal.isNull()) {
            fresh->insert(host, {{literal}, ports});
            QMetaObject::invokeMethod(this, finished, Qt::QueuedConnection);
            continue;
        }
        // Copied before the lookup starts, as the fallback if the name yields nothing. A host with
        // neither new nor known addresses is left out of the map.
        const QList<QHostAddress> known = m_hosts.value(host).addresses;
        QHostInfo::lookupHost(host, this,
                              [host, ports, known, fresh, finished](const QHostInfo &info) {
                                  const QList<QHostAddress> addresses =
                                      info.addresses().isEmpty() ? known : info.addresses();
                                  if (!addresses.isEmpty())
                                      fresh->insert(host, {addresses, ports});
                                  finished();
                              });
    }
    QMetaObject::invokeMethod(this, finished, Qt::QueuedConnection);
}

QList<FirewallHelper::Endpoint> ServiceAllowance::endpoints() const
{
    QList<FirewallHelper::Endpoint> out;
    // Every address is combined with every port of its host: two addresses and two ports give four
    // endpoints. Hosts that share an address and port would repeat one, hence the check.
    for (const Host &host : m_hosts)
        for (const QHostAddress &address : host.addresses)
            for (const quint16 port : host.ports) {
                const FirewallHelper::Endpoint e{address.toString(), port};
                if (!out.contains(e))
                    out << e;
            }
    return out;
}

void ServiceAllowance::setPinned(bool pinned)
{
    m_pinned = pinned;
    HttpClient &http = HttpClient::shared();
    // Cleared even when pinning, so that a host no longer in m_hosts does not keep an old pin.
    http.clearPinnedHosts();
    if (!pinned)
        return;
    // Keys that are address literals are skipped, because they need no name lookup.
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it)
        if (QHostAddress(it.key()).isNull() && !it->addresses.isEmpty())
            http.pinHost(it.key(), it->addresses.first());
}
