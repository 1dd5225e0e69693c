#include "app/cli/StatusCommand.h"

#include "Firewall/LeakProtection.h"
#include "VPN/PublicAddressLookup.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliTunnelRecord.h"
#include "app/cli/ConnectSession.h"
#include "app/cli/LeakProtectionCommand.h"

#include <QJsonObject>

StatusCommand::StatusCommand() = default;
StatusCommand::~StatusCommand() = default;

void StatusCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("status takes no arguments"));
        return;
    }
    VpnManager &manager = VpnManager::sharedManager();
    if (!manager.backend()) {
        ctx.usageError(manager.backendError());
        return;
    }
    // Whether a firewall of ours holds, also one a crashed or killed run left behind.
    m_protection = std::make_unique<LeakProtection>();
    LeakProtection *protection = m_protection.get();
    protection->refresh([this, &ctx, protection] { report(ctx, *protection); });
}

int StatusCommand::exitCodeOf(int status)
{
    switch (status) {
    case VpnBackend::Connected:
        return CliContext::Success;
    case VpnBackend::Connecting:
    case VpnBackend::Reasserting:
    case VpnBackend::Disconnecting:
        return CliContext::TunnelChanging;
    default:
        return CliContext::TunnelDown;
    }
}

QJsonValue StatusCommand::nextChangeIn(bool sameTunnel, const std::optional<CliTunnelRecord> &seen)
{
    // A rotation that ended without saying so (killed) leaves a time that has passed.
    if (!sameTunnel || !seen || seen->reason != CliTunnelRecord::Reason::None ||
        !seen->nextChange.isValid())
        return QJsonValue();
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(seen->nextChange);
    return ms < 0 ? QJsonValue() : QJsonValue(qint64((ms + 999) / 1000));
}

void StatusCommand::report(CliContext &ctx, const LeakProtection &protection)
{
    VpnManager::sharedManager().refreshStatus([&ctx, &protection] {
        VpnManager &m = VpnManager::sharedManager();
        m.loadFromPreferences([&ctx, &protection](const QString &error) {
            VpnManager &mm = VpnManager::sharedManager();
            const int status = mm.connection().status();
            const QString server =
                mm.protocolConfiguration() ? mm.protocolConfiguration()->serverAddress : QString();
            const QString backend = mm.backend() ? mm.backend()->name() : QString();
            const QString leak =
                protection.engaged() || LeakProtection::mode() == LeakProtection::Mode::On
                    ? LeakProtectionCommand::firewallState(protection,
                                                           status == VpnBackend::Connected)
                    : QStringLiteral("off");
            const bool up = status == VpnBackend::Connected;
            // What an earlier run saw of this tunnel: its address, or why it went down.
            const std::optional<CliTunnelRecord> seen = CliTunnelRecord::read();
            const bool sameTunnel = seen && seen->server == server && !server.isEmpty();
            auto report = [&ctx, status, server, backend, error, leak, up, seen,
                           sameTunnel](const QString &ip, const QString &source) {
                const VpnManager &v = VpnManager::sharedManager();
                const bool downReason =
                    !up && sameTunnel && seen->reason != CliTunnelRecord::Reason::None &&
                    (status == VpnBackend::Disconnected || status == VpnBackend::Invalid);
                auto orNull = [](const QString &t) {
                    return t.isEmpty() ? QJsonValue() : QJsonValue(t);
                };
                QJsonObject json{
                    {QStringLiteral("event"), QStringLiteral("status")},
                    {QStringLiteral("status"), ConnectSession::statusName(status)},
                    {QStringLiteral("code"), status},
                    {QStringLiteral("ip"), ip},
                    {QStringLiteral("ip_source"), orNull(source)},
                    {QStringLiteral("backend"), backend},
                    {QStringLiteral("profile"), v.localizedDescription()},
                    {QStringLiteral("server"), server},
                    {QStringLiteral("line"), sameTunnel ? orNull(seen->line) : QJsonValue()},
                    {QStringLiteral("since"), sameTunnel && seen->since.isValid()
                                                  ? QJsonValue(seen->since.toString(Qt::ISODate))
                                                  : QJsonValue()},
                    {QStringLiteral("reason"),
                     downReason ? QJsonValue(CliTunnelRecord::reasonName(seen->reason))
                                : QJsonValue()},
                    {QStringLiteral("reason_message"),
                     downReason ? orNull(seen->reasonMessage) : QJsonValue()},
                    {QStringLiteral("leak_protection"), leak},
                    {QStringLiteral("profile_error"), orNull(error)},
                    {QStringLiteral("next_change_in"), nextChangeIn(up && sameTunnel, seen)}};
                // "invalid" is the state's name; a person reads what it means.
                QString text =
                    status == VpnBackend::Invalid
                        ? QStringLiteral("status: no tunnel profile yet (%1)").arg(backend)
                        : QStringLiteral("status: %1 (%2)")
                              .arg(ConnectSession::statusName(status), backend);
                if (downReason)
                    text += QStringLiteral("\nwhy: %1 at %2")
                                .arg(seen->reasonMessage,
                                     seen->since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                if (!server.isEmpty())
                    text += QStringLiteral("\nprofile: %1, server %2")
                                .arg(v.localizedDescription(), server);
                if (up)
                    text += ip.isEmpty()
                                ? QStringLiteral("\npublic address: unknown (%1)").arg(source)
                                : QStringLiteral("\npublic address: %1").arg(ip);
                text += QStringLiteral("\nleak protection: %1").arg(leak);
                if (leak == QLatin1String("blocking"))
                    text += QStringLiteral(" (no tunnel is up and nothing gets out; connect, or "
                                           "disconnect to let traffic out)");
                if (!error.isEmpty())
                    text += QStringLiteral("\nprofile unreadable: %1").arg(error);
                const QJsonValue nextIn = json.value(QStringLiteral("next_change_in"));
                if (nextIn.isDouble())
                    text += QStringLiteral("\nnext change of address in %1 s")
                                .arg(qint64(nextIn.toDouble()));
                if (up && ip.isEmpty())
                    json.insert(QStringLiteral("ip_source"), QJsonValue());
                ctx.print(text, json);
                ctx.finish(exitCodeOf(status));
            };
            if (!up) {
                report(QString(), QString());
                return;
            }
            if (sameTunnel && !seen->ip.isEmpty() &&
                seen->reason == CliTunnelRecord::Reason::None) {
                report(seen->ip, QStringLiteral("connect"));
                return;
            }
            // A tunnel no run of this program saw come up (the desktop client's): the lookup
            // tells the address, within a short bound that the answer names when it passes.
            const int bound = qMin(LookupTimeoutMs, int(ctx.timeoutSeconds * 1000));
            auto *lookup = new PublicAddressLookup(&mm);
            lookup->setTimeout(bound);
            QObject::connect(lookup, &PublicAddressLookup::found, lookup,
                             [report, lookup](const QString &ip) {
                                 lookup->deleteLater();
                                 report(ip, QStringLiteral("lookup"));
                             });
            QObject::connect(lookup, &PublicAddressLookup::failed, lookup,
                             [report, lookup, bound](const QString &why) {
                                 lookup->deleteLater();
                                 report(QString(),
                                        QStringLiteral("the lookup gave none within %1 s: %2")
                                            .arg(double(bound) / 1000.0)
                                            .arg(why));
                             });
            lookup->start(QString(), 0);
        });
    });
}
