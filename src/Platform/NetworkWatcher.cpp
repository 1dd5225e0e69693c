/*
 * Keeps one online flag and signals when it flips. The constructor tries NetworkManager over D-Bus
 * first and falls back to a netlink socket; if neither can be watched, the flag keeps its initial
 * true. NetworkManager states go straight to setOnline(), while kernel events merely start a timer
 * whose expiry reads the default routes afresh. Changes arrive through the event loop, so the
 * owning thread must run one.
 */
#include "Platform/NetworkWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");

// Whether a link carries traffic (its operational state); a route on a link that lost its
// carrier leads nowhere.
bool linkIsUp(const QString &name)
{
    QFile operstate(QStringLiteral("/sys/class/net/%1/operstate").arg(name));
    if (!operstate.open(QIODevice::ReadOnly))
        return true; // no sysfs for this namespace: trust the route
    const QByteArray state = operstate.readAll().trimmed();
    // "unknown" is what tunnels and some virtual links report while carrying traffic.
    return state == "up" || state == "unknown";
}
} // namespace

NetworkWatcher::NetworkWatcher(const QDBusConnection &systemBus, QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] { setOnline(hasDefaultRoute()); });
    if (watchNetworkManager(systemBus))
        m_source = Source::NetworkManager;
    else if (watchNetlink())
        m_source = Source::Netlink;
}

NetworkWatcher::~NetworkWatcher()
{
    if (m_netlink >= 0)
        ::close(m_netlink);
}

bool NetworkWatcher::watchNetworkManager(const QDBusConnection &bus)
{
    // Subscribing to a signal does not show that the service runs, so its registration is checked
    // first; a false result lets the constructor try netlink.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(NmService).value())
        return false;
    QDBusConnection connection(bus);
    if (!connection.connect(NmService, NmPath, NmService, QStringLiteral("StateChanged"), this,
                            SLOT(networkManagerStateChanged(uint))))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        NmService, NmPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << NmService << QStringLiteral("State");
    // Asked after subscribing, so a change in between is not lost. The call does not block: until
    // the answer comes, the initial true stands unless a signal changes it.
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError())
            networkManagerStateChanged(reply.value().variant().toUInt());
    });
    return true;
}

void NetworkWatcher::networkManagerStateChanged(uint state)
{
    // With the threshold at 60, states 60 and 70 count as online and 50 does not.
    setOnline(state >= ConnectedSite);
}

bool NetworkWatcher::watchNetlink()
{
    // Non-blocking, because readNetlink() calls recv() until nothing is left.
    m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_netlink < 0)
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR |
                        RTMGRP_IPV6_IFADDR;
    if (::bind(m_netlink, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_netlink);
        m_netlink = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_netlink, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetworkWatcher::readNetlink);
    // Read after bind(), so a later change arrives as an event. Set without a signal, as this runs
    // within the constructor, before anyone can connect.
    m_online = hasDefaultRoute();
    return true;
}

void NetworkWatcher::readNetlink()
{
    // The content does not matter: any link, address or route event means "look again".
    char buffer[8192];
    while (::recv(m_netlink, buffer, sizeof buffer, 0) > 0) {
    }
    // Restarts a running timer: events at 0, 200 and 400 ms give one look at 900 ms.
    m_settle.start();
}

void NetworkWatcher::setOnline(bool online)
{
    if (online == m_online)
        return;
    // Stored first, so a slot that asks isOnline() gets the new value.
    m_online = online;
    Q_EMIT onlineChanged(online);
}

bool NetworkWatcher::hasDefaultRoute()
{
    // IPv4: destination 00000000 and mask 00000000, route up (flag 1).
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        v4.readLine(); // the header
        while (!v4.atEnd()) {
            const QList<QByteArray> f = v4.readLine().simplified().split(' ');
            // Column 0 is the link, 1 the destination, 3 the flags in hex and 7 the mask. Flags
            // 0003 pass, as 3 & 1 is 1; the size test guards the indexes.
            if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" &&
                (f[3].toUInt(nullptr, 16) & 1u) && linkIsUp(QString::fromLatin1(f[0])))
                return true;
        }
    }
    // IPv6: destination ::/0 through a link other than lo (the kernel lists unreachable
    // defaults on lo).
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        while (!v6.atEnd()) {
            const QList<QByteArray> f = v6.readLine().simplified().split(' ');
            // Here the prefix length is column 1, the flags column 8 and the link column 9.
            if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo" &&
                (f[8].toUInt(nullptr, 16) & 1u) && linkIsUp(QString::fromLatin1(f[9])))
                return true;
        }
    }
    // A file that could not be opened counts as holding no default route.
    return false;
}
