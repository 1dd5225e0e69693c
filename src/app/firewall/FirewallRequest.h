// What a caller of the firewall helper asks for, after the helper has checked every argument:
// the IKE servers and the service's endpoints that may be reached outside the tunnel, the
// tunnel's interface, and whether the local network stays reachable. Nothing here is trusted
// until parse() accepted it.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// A TCP endpoint of the service (its API, its address lookup) as it travels on the bus: (sq).
struct FirewallEndpoint
{
    QString address;
    quint16 port = 0;
    bool operator==(const FirewallEndpoint &o) const
    {
        return address == o.address && port == o.port;
    }
};
Q_DECLARE_METATYPE(FirewallEndpoint)
QDBusArgument &operator<<(QDBusArgument &argument, const FirewallEndpoint &endpoint);
const QDBusArgument &operator>>(const QDBusArgument &argument, FirewallEndpoint &endpoint);

// The IKE servers and service endpoints let out past the table, checked and split by family.
struct FirewallAllowed
{
    QStringList ikeServers4; // canonical IPv4 addresses
    QStringList ikeServers6; // canonical IPv6 addresses
    QList<FirewallEndpoint> services4;
    QList<FirewallEndpoint> services6;
};

struct FirewallRequest
{
    // At most this many IKE servers at once (a rotation needs two, a fallback list a few), and
    // as many service endpoints.
    static constexpr int MaximumServers = 16;

    FirewallAllowed allowed;
    QString tunnel; // an interface name, or empty for IPsec policies in the kernel
    bool allowLan = false;

    // Registers the bus types of the calls; once, before the object is exported.
    static void registerTypes();
    // Checks the arguments of an enable call; on a refusal sets error to what was wrong.
    static std::optional<FirewallRequest> parse(const QStringList &servers,
                                                const QList<FirewallEndpoint> &services,
                                                const QString &tunnel, bool allowLan,
                                                QString *error);
    // Checks the IKE server addresses and the service's endpoints: each address a plain IPv4 or
    // IPv6 address (no names, no prefixes, no ports, no zone), neither unspecified nor
    // multicast; each port from 1.
    static std::optional<FirewallAllowed> parseAllowed(const QStringList &servers,
                                                       const QList<FirewallEndpoint> &services,
                                                       QString *error);
    // An interface name as the kernel accepts it (1 to 15 bytes, not "." or "..", no '/', ':'
    // or blank), and further only letters, digits, '-', '_' and '.', so that it never needs
    // quoting inside a ruleset.
    static bool isInterfaceName(const QString &name);
};
