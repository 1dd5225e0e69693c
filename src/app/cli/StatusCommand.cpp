#include "app/cli/StatusCommand.h"

#include "Firewall/LeakProtection.h"
#include "VPN/PublicAddressLookup.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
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
            auto report = [&ctx, status, server, backend, error, leak](const QString &ip) {
                const VpnManager &v = VpnManager::sharedManager();
                QJsonObject json{{QStringLiteral("status"), ConnectSession::statusName(status)},
                                 {QStringLiteral("code"), status},
                                 {QStringLiteral("ip"), ip},
                                 {QStringLiteral("backend"), backend},
                                 {QStringLiteral("profile"), v.localizedDescription()},
                                 {QStringLiteral("server"), server},
                                 {QStringLiteral("leak_protection"), leak}};
                // "invalid" is the state's name; a person reads what it means.
                QString text =
                    status == VpnBackend::Invalid
                        ? QStringLiteral("status: no tunnel profile yet (%1)").arg(backend)
                        : QStringLiteral("status: %1 (%2)")
                              .arg(ConnectSession::statusName(status), backend);
                if (!server.isEmpty())
                    text += QStringLiteral("\nprofile: %1, server %2")
                                .arg(v.localizedDescription(), server);
                if (!ip.isEmpty())
                    text += QStringLiteral("\npublic address: %1").arg(ip);
                text += QStringLiteral("\nleak protection: %1").arg(leak);
                if (leak == QLatin1String("blocking"))
                    text += QStringLiteral(" (no tunnel is up and nothing gets out; connect, or "
                                           "disconnect to let traffic out)");
                if (!error.isEmpty()) {
                    json.insert(QStringLiteral("error"), error);
                    text += QStringLiteral("\nprofile unreadable: %1").arg(error);
                }
                ctx.print(text, json);
                ctx.finish(CliContext::Success);
            };
            if (status != VpnBackend::Connected) {
                report(QString());
                return;
            }
            // With the tunnel up, the lookup tells the address the world sees.
            auto *lookup = new PublicAddressLookup(&mm);
            lookup->setTimeout(LookupTimeoutMs);
            QObject::connect(lookup, &PublicAddressLookup::found, lookup,
                             [report, lookup](const QString &ip) {
                                 lookup->deleteLater();
                                 report(ip);
                             });
            QObject::connect(lookup, &PublicAddressLookup::failed, lookup, [report, lookup] {
                lookup->deleteLater();
                report(QString());
            });
            lookup->start(QString(), 0);
        });
    });
}
