#include "FirewallRuleset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

// The local network with "allow LAN": private ranges, link-local, the link's multicast and
// broadcast (service discovery, printers), never the rest of multicast.
const char *const Lan4 = "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, "
                         "224.0.0.0/24, 239.255.255.250, 255.255.255.255";
const char *const Lan6 = "fe80::/10, fc00::/7, ff02::/16";

QByteArray elements(const QStringList &items, bool quoted = false)
{
    QByteArray out;
    for (const QString &item : items) {
        if (!out.isEmpty())
            out += ", ";
        out += quoted ? '"' + item.toLatin1() + '"' : item.toLatin1();
    }
    return out;
}

QByteArray endpoints(const QList<FirewallEndpoint> &items)
{
    QByteArray out;
    for (const FirewallEndpoint &e : items) {
        if (!out.isEmpty())
            out += ", ";
        out += e.address.toLatin1() + " . " + QByteArray::number(e.port);
    }
    return out;
}

QByteArray set(const char *name, const char *type, const QByteArray &items, bool interval = false)
{
    QByteArray s = QByteArray("    set ") + name + " {\n        type " + type + "\n";
    if (interval)
        s += "        flags interval\n";
    if (!items.isEmpty())
        s += "        elements = { " + items + " }\n";
    return s + "    }\n";
}

QByteArray prefix()
{
    return QByteArray("table ") + FirewallRuleset::Family + ' ' + FirewallRuleset::Table;
}

} // namespace

QByteArray FirewallRuleset::enableScript(const FirewallRequest &request, uint owner)
{
    QByteArray t = prefix() + "\ndelete " + prefix() + "\n" + prefix() + " {\n";
    t += "    counter dropped {\n    }\n";
    t += set("owner", "uid", QByteArray::number(owner));
    t += set("ike4", "ipv4_addr", elements(request.allowed.ikeServers4));
    t += set("ike6", "ipv6_addr", elements(request.allowed.ikeServers6));
    t += set("service4", "ipv4_addr . inet_service", endpoints(request.allowed.services4));
    t += set("service6", "ipv6_addr . inet_service", endpoints(request.allowed.services6));
    t += set("tunnel", "ifname",
             request.tunnel.isEmpty() ? QByteArray() : elements({request.tunnel}, true));
    t += set("lan4", "ipv4_addr", request.allowLan ? QByteArray(Lan4) : QByteArray(), true);
    t += set("lan6", "ipv6_addr", request.allowLan ? QByteArray(Lan6) : QByteArray(), true);
    // What leaves the machine: the tunnel (its device with userspace ESP, or a route the
    // kernel's IPsec policy takes), IKE and ESP to the allowed servers, TCP to the service's
    // API and address lookup (so that a connect, a rotation and a reconnect after a drop can
    // ask it while no tunnel carries traffic; its names are resolved before the table goes
    // up), DHCP, the local network when allowed. DNS outside the tunnel never, also not to
    // the LAN's resolver. Without LAN access the link still works: IPv6 neighbour discovery
    // and router advertisements (hop limit 255, which no router forwards), and the "packet
    // too big" errors of the flows let out, which path-MTU discovery needs.
    t += R"(    chain output {
        type filter hook output priority filter; policy drop;
        oifname "lo" accept
        oifname @tunnel accept
        rt ipsec exists accept
        ip daddr @ike4 udp dport { 500, 4500 } accept
        ip6 daddr @ike6 udp dport { 500, 4500 } accept
        ip daddr @ike4 meta l4proto esp accept
        ip6 daddr @ike6 meta l4proto esp accept
        ip daddr . tcp dport @service4 accept
        ip6 daddr . tcp dport @service6 accept
        udp sport 68 udp dport 67 accept
        udp sport 546 udp dport 547 accept
        icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert } ip6 hoplimit 255 accept
        icmpv6 type nd-router-solicit ip6 hoplimit 255 ip6 daddr ff02::2 accept
        icmpv6 type packet-too-big ct state related accept
        icmp type destination-unreachable icmp code frag-needed ct state related accept
        meta l4proto { tcp, udp } th dport 53 counter name "dropped" drop
        ip daddr @lan4 accept
        ip6 daddr @lan6 accept
        counter name "dropped" drop
    }
    chain input {
        type filter hook input priority filter; policy drop;
        iifname "lo" accept
        iifname @tunnel accept
        meta ipsec exists accept
        ip saddr @ike4 udp sport { 500, 4500 } accept
        ip6 saddr @ike6 udp sport { 500, 4500 } accept
        ip saddr @ike4 meta l4proto esp accept
        ip6 saddr @ike6 meta l4proto esp accept
        ip saddr . tcp sport @service4 accept
        ip6 saddr . tcp sport @service6 accept
        udp sport 67 udp dport 68 accept
        udp sport 547 udp dport 546 accept
        icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert } ip6 hoplimit 255 accept
        icmpv6 type nd-router-advert ip6 saddr fe80::/10 ip6 hoplimit 255 accept
        icmpv6 type packet-too-big ct state related accept
        icmp type destination-unreachable icmp code frag-needed ct state related accept
        ip saddr @lan4 accept
        ip6 saddr @lan6 accept
        counter name "dropped" drop
    }
    chain forward {
        type filter hook forward priority filter; policy drop;
        oifname @tunnel accept
        iifname @tunnel accept
        ip daddr @lan4 ip saddr @lan4 accept
        ip6 daddr @lan6 ip6 saddr @lan6 accept
        counter name "dropped" drop
    }
}
)";
    return t;
}

QByteArray FirewallRuleset::updateAllowedScript(const FirewallAllowed &allowed)
{
    const QByteArray p = QByteArray(Family) + ' ' + Table;
    QByteArray t;
    const auto refill = [&](const char *name, const QByteArray &items) {
        t += "flush set " + p + ' ' + name + '\n';
        if (!items.isEmpty())
            t += "add element " + p + ' ' + name + " { " + items + " }\n";
    };
    refill("ike4", elements(allowed.ikeServers4));
    refill("ike6", elements(allowed.ikeServers6));
    refill("service4", endpoints(allowed.services4));
    refill("service6", endpoints(allowed.services6));
    return t;
}

QByteArray FirewallRuleset::disableScript()
{
    // Adding first makes the deletion succeed whether or not the table was there.
    return prefix() + "\ndelete " + prefix() + "\n";
}

std::optional<FirewallState> FirewallRuleset::parseListing(const QByteArray &json)
{
    const QJsonArray items =
        QJsonDocument::fromJson(json).object().value(QStringLiteral("nftables")).toArray();
    FirewallState state;
    bool table = false;
    int sets = 0;
    int serviceSets = 0;
    for (const QJsonValue &item : items) {
        const QJsonObject o = item.toObject();
        if (o.contains(QStringLiteral("table"))) {
            const QJsonObject t = o.value(QStringLiteral("table")).toObject();
            table = t.value(QStringLiteral("family")) == QLatin1String(Family) &&
                    t.value(QStringLiteral("name")) == QLatin1String(Table);
        } else if (o.contains(QStringLiteral("counter"))) {
            const QJsonObject c = o.value(QStringLiteral("counter")).toObject();
            if (c.value(QStringLiteral("name")) == QLatin1String("dropped"))
                state.droppedPackets = quint64(c.value(QStringLiteral("packets")).toDouble());
        } else if (o.contains(QStringLiteral("set"))) {
            const QJsonObject s = o.value(QStringLiteral("set")).toObject();
            const QString name = s.value(QStringLiteral("name")).toString();
            const QJsonArray elem = s.value(QStringLiteral("elem")).toArray();
            if (name == QLatin1String("ike4") || name == QLatin1String("ike6")) {
                for (const QJsonValue &e : elem)
                    state.ikeServers << e.toString();
            } else if (name == QLatin1String("service4") || name == QLatin1String("service6")) {
                // Each element is {"concat": [address, port]}.
                for (const QJsonValue &e : elem) {
                    const QJsonArray pair = e.toObject().value(QStringLiteral("concat")).toArray();
                    const int port = pair.at(1).toInt(0);
                    if (pair.size() == 2 && pair.at(0).isString() && port > 0 && port <= 0xffff)
                        state.services << FirewallEndpoint{pair.at(0).toString(), quint16(port)};
                }
                ++serviceSets;
                continue;
            } else if (name == QLatin1String("tunnel")) {
                state.tunnel = elem.isEmpty() ? QString() : elem.first().toString();
            } else if (name == QLatin1String("lan4")) {
                state.allowLan = !elem.isEmpty();
            } else if (name == QLatin1String("owner")) {
                const qint64 uid = elem.size() == 1 ? elem.first().toInteger(-1) : -1;
                if (uid >= 0 && uid <= qint64(std::numeric_limits<uint>::max()))
                    state.owner = uint(uid);
                continue; // a table of an older helper has none
            } else {
                continue;
            }
            ++sets;
        }
    }
    if (!table || sets < 4)
        return std::nullopt;
    state.enabled = true;
    state.withoutServiceSets = serviceSets < 2;
    return state;
}
