/*
 * Turns the raw arguments of a bus call into values that can go into a ruleset as they stand. Text
 * passes one of two gates: addresses are parsed and written out again from their binary form, and
 * the tunnel name is held to a small set of characters. The first bad item ends the whole request
 * with an error text, so a caller gets a complete result or none. The stream operators carry
 * endpoints over D-Bus and need the type registration to have run first.
 */
#include "FirewallRequest.h"

#include <QDBusMetaType>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// The address in its canonical text, or nothing. inet_pton takes only the plain dotted or
// colon forms: no names, no shortened "10.1", no prefix, port or zone.
std::optional<QString> canonical(const QString &text, int *family)
{
    // toLatin1() puts a substitute for characters it cannot represent, so comparing the round trip
    // with the original refuses such text instead of parsing an altered copy.
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || bytes.size() > INET6_ADDRSTRLEN || QString::fromLatin1(bytes) != text)
        return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1) {
        const quint32 host = ntohl(v4.s_addr);
        if (host == 0 || (host >> 28) == 0xe || host == 0xffffffffu)
            return std::nullopt; // unspecified, multicast, broadcast
        *family = AF_INET;
        return QString::fromLatin1(inet_ntop(AF_INET, &v4, out, sizeof out));
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_MULTICAST(&v6))
            return std::nullopt;
        // An IPv4 address in IPv6 clothing would open the IPv4 side through the IPv6 set.
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            return std::nullopt;
        *family = AF_INET6;
        // Writing the parsed bytes back gives one spelling per address: "2001:DB8:0:0::1" becomes
        // "2001:db8::1". The duplicate checks in parseAllowed() compare strings and rely on this.
        return QString::fromLatin1(inet_ntop(AF_INET6, &v6, out, sizeof out));
    }
    return std::nullopt;
}

// A value as it may be quoted back in a refusal: printable and short.
QString shown(const QString &value)
{
    QString s;
    for (const QChar c : value.left(40))
        s += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QChar(u'?');
    return value.size() > 40 ? s + QStringLiteral("...") : s;
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const FirewallEndpoint &endpoint)
{
    // The fields must be written in the order in which operator>> reads them, address and then
    // port, as this order is the bus signature.
    argument.beginStructure();
    argument << endpoint.address << endpoint.port;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FirewallEndpoint &endpoint)
{
    argument.beginStructure();
    argument >> endpoint.address >> endpoint.port;
    argument.endStructure();
    return argument;
}

void FirewallRequest::registerTypes()
{
    qDBusRegisterMetaType<FirewallEndpoint>();
    qDBusRegisterMetaType<QList<FirewallEndpoint>>();
}

std::optional<FirewallAllowed>
FirewallRequest::parseAllowed(const QStringList &servers, const QList<FirewallEndpoint> &services,
                              QString *error)
{
    // The limit counts entries as sent, before duplicates are dropped: 17 copies of one address
    // are refused, although they would shrink to one.
    if (servers.size() > MaximumServers || services.size() > MaximumServers) {
        *error = QStringLiteral("too many IKE servers or service endpoints: %1 and %2 (at most "
                                "%3 each)")
                     .arg(servers.size())
                     .arg(services.size())
                     .arg(MaximumServers);
        return std::nullopt;
    }
    FirewallAllowed allowed;
    for (const QString &server : servers) {
        int family = 0;
        const auto address = canonical(server, &family);
        if (!address) {
            *error = QStringLiteral("not an IPv4 or IPv6 address of a server: \"%1\"")
                         .arg(shown(server));
            return std::nullopt;
        }
        // canonical() has set family whenever it returned an address, so anything but AF_INET is
        // IPv6 here.
        QStringList &list = family == AF_INET ? allowed.ikeServers4 : allowed.ikeServers6;
        if (!list.contains(*address))
            list << *address;
    }
    for (const FirewallEndpoint &service : services) {
        int family = 0;
        const auto address = canonical(service.address, &family);
        if (!address) {
            *error = QStringLiteral("not an IPv4 or IPv6 address of the service: \"%1\"")
                         .arg(shown(service.address));
            return std::nullopt;
        }
        if (service.port == 0) {
            *error = QStringLiteral("the service's port at %1 is 0").arg(*address);
            return std::nullopt;
        }
        QList<FirewallEndpoint> &list = family == AF_INET ? allowed.services4 : allowed.services6;
        // Equality covers address and port, so one address with ports 443 and 8443 stays as two
        // endpoints, while the same pair given twice is kept once.
        const FirewallEndpoint endpoint{*address, service.port};
        if (!list.contains(endpoint))
            list << endpoint;
    }
    return allowed;
}

bool FirewallRequest::isInterfaceName(const QString &name)
{
    // IFNAMSIZ is 16 with the terminating zero.
    if (name.isEmpty() || name.size() > 15 || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    // The ranges are spelled out in ASCII, so accented and other non-Latin letters are refused.
    // Each accepted character is thus one byte, which makes the length check above a check of
    // bytes too.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<FirewallRequest> FirewallRequest::parse(const QStringList &servers,
                                                      const QList<FirewallEndpoint> &services,
                                                      const QString &tunnel, bool allowLan,
                                                      QString *error)
{
    FirewallRequest request;
    const auto allowed = parseAllowed(servers, services, error);
    if (!allowed)
        return std::nullopt;
    request.allowed = *allowed;
    // An empty tunnel is a valid request and skips the name check, which would refuse it.
    if (!tunnel.isEmpty() && !isInterfaceName(tunnel)) {
        *error = QStringLiteral("not an interface name: \"%1\" (1 to 15 letters, digits, '-', "
                                "'_' or '.')")
                     .arg(shown(tunnel));
        return std::nullopt;
    }
    request.tunnel = tunnel;
    request.allowLan = allowLan;
    return request;
}
