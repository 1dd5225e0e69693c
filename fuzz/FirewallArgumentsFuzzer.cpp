// The arguments of the firewall helper's D-Bus calls, as any local user may send them: a list
// of IKE servers, the service's endpoints (fields "@ADDRESS PORT"), an interface name and the
// LAN flag. Whatever is accepted is canonical, reads back as itself, and can only ever name an
// address, a port or an interface inside the ruleset.
#include "FuzzInput.h"

#include "FirewallRequest.h"
#include "FirewallRuleset.h"

#include <QStringList>

#include <cstring>

namespace {

bool onlyOf(const QString &text, const char *allowed)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f || !std::strchr(allowed, char(c.unicode())))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool allowLan = input.byte() & 1;
    const QString tunnel = QString::fromUtf8(input.field());
    QStringList servers;
    QList<FirewallEndpoint> services;
    while (!input.atEnd()) {
        const QString field = QString::fromUtf8(input.field());
        if (!field.startsWith(QLatin1Char('@'))) {
            servers << field;
            continue;
        }
        const qsizetype blank = field.lastIndexOf(QLatin1Char(' '));
        services << FirewallEndpoint{field.mid(1, blank < 0 ? -1 : blank - 1),
                                     quint16(blank < 0 ? 0 : field.mid(blank + 1).toUInt())};
    }

    QString why;
    const auto request = FirewallRequest::parse(servers, services, tunnel, allowLan, &why);
    if (!request) {
        FUZZ_EXPECT(!why.isEmpty());
        return 0;
    }
    const FirewallAllowed &allowed = request->allowed;
    FUZZ_EXPECT(allowed.ikeServers4.size() + allowed.ikeServers6.size() <=
                FirewallRequest::MaximumServers);
    FUZZ_EXPECT(allowed.services4.size() + allowed.services6.size() <=
                FirewallRequest::MaximumServers);
    for (const QString &server : allowed.ikeServers4)
        FUZZ_EXPECT(onlyOf(server, "0123456789."));
    for (const QString &server : allowed.ikeServers6)
        FUZZ_EXPECT(onlyOf(server, "0123456789abcdef:."));
    for (const FirewallEndpoint &service : allowed.services4)
        FUZZ_EXPECT(onlyOf(service.address, "0123456789.") && service.port > 0);
    for (const FirewallEndpoint &service : allowed.services6)
        FUZZ_EXPECT(onlyOf(service.address, "0123456789abcdef:.") && service.port > 0);
    FUZZ_EXPECT(request->tunnel.isEmpty() ||
                onlyOf(request->tunnel, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789-_."));

    // Canonical addresses read back as themselves, in the same order.
    const auto again = FirewallRequest::parseAllowed(allowed.ikeServers4 + allowed.ikeServers6,
                                                     allowed.services4 + allowed.services6, &why);
    FUZZ_EXPECT(again && again->ikeServers4 == allowed.ikeServers4 &&
                again->ikeServers6 == allowed.ikeServers6 &&
                again->services4 == allowed.services4 && again->services6 == allowed.services6);

    // The script has as many lines whatever the values: nothing of them starts a statement.
    FirewallRequest plain;
    plain.allowLan = request->allowLan;
    if (!allowed.ikeServers4.isEmpty())
        plain.allowed.ikeServers4 = {QStringLiteral("192.0.2.1")};
    if (!allowed.ikeServers6.isEmpty())
        plain.allowed.ikeServers6 = {QStringLiteral("2001:db8::1")};
    if (!allowed.services4.isEmpty())
        plain.allowed.services4 = {{QStringLiteral("192.0.2.80"), 80}};
    if (!allowed.services6.isEmpty())
        plain.allowed.services6 = {{QStringLiteral("2001:db8::80"), 80}};
    plain.tunnel = request->tunnel.isEmpty() ? QString() : QStringLiteral("ipsec0");
    FUZZ_EXPECT(FirewallRuleset::enableScript(*request, 1000).count('\n') ==
                FirewallRuleset::enableScript(plain, 1000).count('\n'));
    FUZZ_EXPECT(FirewallRuleset::updateAllowedScript(allowed).count('\n') ==
                FirewallRuleset::updateAllowedScript(plain.allowed).count('\n'));
    return 0;
}
