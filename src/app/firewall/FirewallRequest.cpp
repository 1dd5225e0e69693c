#include "FirewallRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// The address in its canonical text, or nothing. inet_pton takes only the plain dotted or
// colon forms: no names, no shortened "10.1", no prefix, port or zone.
std::optional<QString> canonical(const QString &text, int *family)
{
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

bool FirewallRequest::parseServers(const QStringList &servers, QStringList *v4, QStringList *v6,
                                   QString *error)
{
    if (servers.size() > MaximumServers) {
        *error = QStringLiteral("too many IKE servers: %1 (at most %2)")
                     .arg(servers.size())
                     .arg(MaximumServers);
        return false;
    }
    QStringList four;
    QStringList six;
    for (const QString &server : servers) {
        int family = 0;
        const auto address = canonical(server, &family);
        if (!address) {
            *error = QStringLiteral("not an IPv4 or IPv6 address of a server: \"%1\"")
                         .arg(shown(server));
            return false;
        }
        QStringList &list = family == AF_INET ? four : six;
        if (!list.contains(*address))
            list << *address;
    }
    *v4 = four;
    *v6 = six;
    return true;
}

bool FirewallRequest::isInterfaceName(const QString &name)
{
    // IFNAMSIZ is 16 with the terminating zero.
    if (name.isEmpty() || name.size() > 15 || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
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
                                                      const QString &tunnel, bool allowLan,
                                                      QString *error)
{
    FirewallRequest request;
    if (!parseServers(servers, &request.ikeServers4, &request.ikeServers6, error))
        return std::nullopt;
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
