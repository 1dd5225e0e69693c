// What a caller of the firewall helper asks for, after the helper has checked every argument:
// the IKE servers that may be reached outside the tunnel, the tunnel's interface, and whether
// the local network stays reachable. Nothing here is trusted until parse() accepted it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct FirewallRequest
{
    // At most this many IKE servers at once (a rotation needs one, a fallback list a few).
    static constexpr int MaximumServers = 16;

    QStringList ikeServers4; // canonical IPv4 addresses
    QStringList ikeServers6; // canonical IPv6 addresses
    QString tunnel;          // an interface name, or empty for IPsec policies in the kernel
    bool allowLan = false;

    // Checks the arguments of an enable call; on a refusal sets error to what was wrong.
    static std::optional<FirewallRequest> parse(const QStringList &servers, const QString &tunnel,
                                                bool allowLan, QString *error);
    // Checks a list of IKE server addresses: each a plain IPv4 or IPv6 address (no names, no
    // prefixes, no ports, no zone), neither unspecified nor multicast.
    static bool parseServers(const QStringList &servers, QStringList *v4, QStringList *v6,
                             QString *error);
    // An interface name as the kernel accepts it (1 to 15 bytes, not "." or "..", no '/', ':'
    // or blank), and further only letters, digits, '-', '_' and '.', so that it never needs
    // quoting inside a ruleset.
    static bool isInterfaceName(const QString &name);
};
