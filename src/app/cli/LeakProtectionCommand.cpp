/*
 * Stores the leak-protection choice, brings the firewall in line with it where that has to happen
 * at once, and prints the resulting state. run() checks the arguments and writes the choice, then
 * works through chained callbacks: tunnel status, firewall refresh, a change if one is due, and
 * last report(), which refreshes again before it prints. The callbacks share the object in
 * m_protection and refer to the command and the context without owning them, so both must outlive
 * the chain. The two static helpers only turn a state or a failure into words.
 */
#include "app/cli/LeakProtectionCommand.h"

#include "Firewall/LeakProtection.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"

#include <QJsonArray>
#include <QJsonObject>

LeakProtectionCommand::LeakProtectionCommand() = default;
LeakProtectionCommand::~LeakProtectionCommand() = default;

QString LeakProtectionCommand::firewallState(bool engaged, bool helperAvailable, bool tunnelUp)
{
    // An engaged firewall decides first, so helperAvailable counts only when nothing is engaged:
    // (false, true, true) gives "inactive" although the tunnel is up.
    if (engaged)
        return tunnelUp ? QStringLiteral("protecting") : QStringLiteral("blocking");
    return helperAvailable ? QStringLiteral("inactive") : QStringLiteral("unavailable");
}

QString LeakProtectionCommand::failureMessage(LeakProtection::Failure failure,
                                              const QString &detail)
{
    // An empty detail leaves no stray brackets; "timed out" becomes " (timed out)". Both texts go
    // in through one two-argument arg() call below, so a "%2" inside the detail is not taken for a
    // placeholder.
    const QString why = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    const QString off =
        QStringLiteral("turn leak protection off: orvaneip-cli leak-protection off");
    switch (failure) {
    case LeakProtection::Failure::Unavailable:
        return QStringLiteral("leak protection is on, but its firewall helper (orvaneip-firewall) "
                              "cannot be reached on the system bus%1, so no tunnel is started. "
                              "Install or start the helper, or %2")
            .arg(why, off);
    case LeakProtection::Failure::NotAuthorized:
        return QStringLiteral("leak protection is on, but this user may not put its firewall "
                              "up%1, so no tunnel is started. Have the action "
                              "org.orvaneip.firewall.manage allowed, or %2")
            .arg(why, off);
    // These share the general message after the switch. They are listed instead of using default,
    // so a compiler that warns about unhandled enum values points here when a new Failure is
    // added.
    case LeakProtection::Failure::None:
    case LeakProtection::Failure::Invalid:
    case LeakProtection::Failure::Failed:
        break;
    }
    return QStringLiteral("leak protection could not be put up%1, so no tunnel is started; to "
                          "connect without it, %2")
        .arg(why, off);
}

namespace {

// Learns the tunnel's status first (a new process does not know it yet), then goes on.
void withTunnelStatus(std::function<void()> next)
{
    VpnManager &manager = VpnManager::sharedManager();
    // Without a backend there is no status to ask for, so next() runs at once, inside this call;
    // tunnelUp() then answers false.
    if (!manager.backend()) {
        next();
        return;
    }
    manager.refreshStatus(std::move(next));
}

bool tunnelUp()
{
    const VpnManager &manager = VpnManager::sharedManager();
    return manager.backend() && manager.connection().status() == VpnBackend::Connected;
}

} // namespace

void LeakProtectionCommand::run(CliContext &ctx, const QStringList &args)
{
    const QString action = args.value(0);
    const QStringList rest = args.mid(1);
    std::optional<bool> lan;
    // A LAN flag counts only as the single word after "on". "on --lan --no-lan" and "off --lan"
    // fall through to the usage error, and so does an empty command line, because value(0) is then
    // an empty string.
    if (action == QLatin1String("on") && rest.size() == 1 &&
        (rest.first() == QLatin1String("--lan") || rest.first() == QLatin1String("--no-lan"))) {
        lan = rest.first() == QLatin1String("--lan");
    } else if (!rest.isEmpty() ||
               (action != QLatin1String("on") && action != QLatin1String("off") &&
                action != QLatin1String("status"))) {
        ctx.usageError(QStringLiteral("usage: leak-protection %1").arg(synopsis()));
        return;
    }
    m_protection = std::make_unique<LeakProtection>();
    LeakProtection *protection = m_protection.get();
    // Builds the callback that ends a firewall change. A Result tests true when it holds a
    // failure, so !r is the success path; a failure prints as "the firewall could not be put up: "
    // and the detail.
    auto done = [this, &ctx](const QString &what) {
        return [this, &ctx, what](const LeakProtection::Result &r) {
            if (!r)
                report(ctx, CliContext::Success);
            else
                ctx.transportError(QStringLiteral("%1: %2").arg(what, r.detail));
        };
    };

    // The choice is kept first: a firewall changed for a choice that is not kept would be
    // undone by the next connect.
    QString why;
    // Holds why by reference, so it may be called only while run() is still on the stack, not from
    // the callbacks below.
    const auto unkept = [&ctx, &why] {
        ctx.storageError(QStringLiteral("the choice cannot be kept: %1").arg(why));
    };
    if (action == QLatin1String("off")) {
        if (!LeakProtection::setMode(LeakProtection::Mode::Off, &why)) {
            unkept();
            return;
        }
        // "off" releases the firewall without learning the tunnel's status first, since the
        // release does not depend on it.
        protection->refresh([protection, done] {
            protection->release(done(QStringLiteral("the firewall could not be taken down")));
        });
        return;
    }
    // The LAN choice is written only after the mode is stored, and only when a flag was given; a
    // plain "on" leaves the earlier LAN choice as it was.
    if (action == QLatin1String("on") &&
        (!LeakProtection::setMode(LeakProtection::Mode::On, &why) ||
         (lan && !LeakProtection::setAllowLan(*lan, &why)))) {
        unkept();
        return;
    }
    // The status must be known before the inner callback runs, as tunnelUp() picks both the
    // servers and the lookup there.
    withTunnelStatus([this, &ctx, protection, action, done] {
        protection->refresh([this, &ctx, protection, action, done] {
            // Switched on while connected, or the LAN choice changed: effective at once. The
            // server is the one the tunnel leads to, whoever started it.
            if (action == QLatin1String("on") && (tunnelUp() || protection->engaged())) {
                const VpnBackend *backend = VpnManager::sharedManager().backend();
                // With no tunnel but an engaged firewall, the servers it already allows are passed
                // again, so "on --no-lan" while blocking changes the LAN rule and keeps the list.
                const QStringList servers = tunnelUp() && backend
                                                ? QStringList{backend->tunnelServer()}
                                                : protection->state().servers;
                protection->protect(servers,
                                    tunnelUp() ? LeakProtection::ServiceLookup::Now
                                               : LeakProtection::ServiceLookup::Kept,
                                    done(QStringLiteral("the firewall could not be put up")));
                return;
            }
            // Reached by "status", and by "on" with no tunnel and nothing engaged: the choice is
            // stored and the firewall is left alone.
            report(ctx, CliContext::Success);
        });
    });
}

// Every successful path of run() ends here. The exit code passes through unchanged, and finish()
// comes last, after the output.
void LeakProtectionCommand::report(CliContext &ctx, int exitCode)
{
    // The state after the change, with the counter as it stands now.
    m_protection->refresh([this, &ctx, exitCode] {
        const LeakProtection &p = *m_protection;
        // The mode is the stored choice, not the firewall's state, so "leak protection: on"
        // together with "firewall: inactive" is a normal answer before a connect.
        const bool on = LeakProtection::mode() == LeakProtection::Mode::On;
        const QString firewall = firewallState(p.engaged(), p.available(), tunnelUp());
        const QJsonObject json{
            {QStringLiteral("mode"), on ? QStringLiteral("on") : QStringLiteral("off")},
            {QStringLiteral("allow_lan"), LeakProtection::allowLan()},
            {QStringLiteral("firewall"), firewall},
            {QStringLiteral("servers"), QJsonArray::fromStringList(p.state().servers)},
            {QStringLiteral("tunnel"), p.state().tunnel},
            {QStringLiteral("dropped_packets"), qint64(p.state().droppedPackets)}};
        // Switched on and the helper out of reach: said in so many words, as nothing connects.
        QString text =
            QStringLiteral("leak protection: %1%2\nfirewall: %3")
                .arg(on ? (p.available() ? QStringLiteral("on")
                                         : QStringLiteral("on, but unavailable"))
                        : QStringLiteral("off"),
                     on && LeakProtection::allowLan() ? QStringLiteral(" (local network allowed)")
                                                      : QString(),
                     firewall);
        // The text shows these details only while the firewall is engaged; the JSON above carries
        // its keys in every state, so a script can rely on them.
        if (p.engaged())
            text += QStringLiteral("\nallowed servers: %1\ntunnel device: %2\ndropped packets: %3")
                        .arg(p.state().servers.join(QStringLiteral(", ")),
                             p.state().tunnel.isEmpty() ? QStringLiteral("(kernel IPsec)")
                                                        : p.state().tunnel)
                        .arg(p.state().droppedPackets);
        // This adds an explanation but does not turn the command into a failure: the exit code
        // stays the one passed in.
        if (on && !p.available())
            ctx.info(failureMessage(LeakProtection::Failure::Unavailable, QString()));
        ctx.print(text, json);
        ctx.finish(exitCode);
    });
}
