// The arguments of the firewall helper's D-Bus calls, as any local user may send them: a list
// of IKE servers, an interface name and the LAN flag. Whatever is accepted is canonical, reads
// back as itself, and can only ever name an address or an interface inside the ruleset.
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
    while (!input.atEnd())
        servers << QString::fromUtf8(input.field());

    QString why;
    const auto request = FirewallRequest::parse(servers, tunnel, allowLan, &why);
    if (!request) {
        FUZZ_EXPECT(!why.isEmpty());
        return 0;
    }
    FUZZ_EXPECT(request->ikeServers4.size() + request->ikeServers6.size() <=
                FirewallRequest::MaximumServers);
    for (const QString &server : request->ikeServers4)
        FUZZ_EXPECT(onlyOf(server, "0123456789."));
    for (const QString &server : request->ikeServers6)
        FUZZ_EXPECT(onlyOf(server, "0123456789abcdef:."));
    FUZZ_EXPECT(request->tunnel.isEmpty() ||
                onlyOf(request->tunnel, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789-_."));

    // Canonical addresses read back as themselves, in the same order.
    QStringList v4;
    QStringList v6;
    FUZZ_EXPECT(
        FirewallRequest::parseServers(request->ikeServers4 + request->ikeServers6, &v4, &v6, &why));
    FUZZ_EXPECT(v4 == request->ikeServers4 && v6 == request->ikeServers6);

    // The script has as many lines whatever the values: nothing of them starts a statement.
    FirewallRequest plain;
    plain.allowLan = request->allowLan;
    if (!request->ikeServers4.isEmpty())
        plain.ikeServers4 = {QStringLiteral("192.0.2.1")};
    if (!request->ikeServers6.isEmpty())
        plain.ikeServers6 = {QStringLiteral("2001:db8::1")};
    plain.tunnel = request->tunnel.isEmpty() ? QString() : QStringLiteral("ipsec0");
    FUZZ_EXPECT(FirewallRuleset::enableScript(*request, 1000).count('\n') ==
                FirewallRuleset::enableScript(plain, 1000).count('\n'));
    FUZZ_EXPECT(
        FirewallRuleset::updateServersScript(v4, v6).count('\n') ==
        FirewallRuleset::updateServersScript(plain.ikeServers4, plain.ikeServers6).count('\n'));
    return 0;
}
