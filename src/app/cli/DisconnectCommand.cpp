#include "app/cli/DisconnectCommand.h"

#include "Client/ConnectionIntent.h"
#include "Firewall/LeakProtection.h"
#include "Storage/AddressHistory.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliTunnelRecord.h"
#include "app/cli/ConnectSession.h"

DisconnectCommand::DisconnectCommand() = default;
DisconnectCommand::~DisconnectCommand() = default;

void DisconnectCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("disconnect takes no arguments"));
        return;
    }
    VpnManager &manager = VpnManager::sharedManager();
    if (!manager.backend()) {
        ctx.usageError(manager.backendError());
        return;
    }
    m_guard = std::make_unique<QObject>();
    QObject *guard = m_guard.get();
    // The user's disconnect: leak protection lets traffic out again, also when the tunnel
    // had dropped and the firewall alone was holding it shut.
    m_protection = std::make_unique<LeakProtection>();
    LeakProtection *protection = m_protection.get();
    auto report = [&ctx, protection](int exitCode) {
        protection->refresh([&ctx, protection, exitCode] {
            protection->release([&ctx, exitCode](const LeakProtection::Result &r) {
                const QString error =
                    !r ? QString()
                       : (r.detail.isEmpty() ? QStringLiteral("the helper refused") : r.detail);
                const int status = VpnManager::sharedManager().connection().status();
                if (exitCode == CliContext::Success)
                    CliTunnelRecord::markDown(CliTunnelRecord::Reason::User,
                                              QStringLiteral("taken down by 'orvaneip-cli "
                                                             "disconnect'"));
                ctx.print(QStringLiteral("status: %1").arg(ConnectSession::statusName(status)),
                          {{QStringLiteral("status"), ConnectSession::statusName(status)},
                           {QStringLiteral("code"), status},
                           {QStringLiteral("ip"), QString()}});
                if (!error.isEmpty())
                    ctx.fail(CliContext::Failure::Settings,
                             QStringLiteral("leak protection still blocks traffic: %1").arg(error));
                else if (exitCode != CliContext::Success)
                    ctx.fail(
                        CliContext::Failure::Tunnel,
                        QStringLiteral("the tunnel was not down within %1 s").arg(WaitMs / 1000),
                        QStringLiteral("not_down"));
                else
                    ctx.finish(exitCode);
            });
        });
    };
    auto down = [] {
        const auto s = VpnManager::sharedManager().connection().status();
        return s == VpnBackend::Disconnected || s == VpnBackend::Invalid;
    };
    manager.refreshStatus([guard, report, down] {
        if (down()) {
            report(CliContext::Success);
            return;
        }
        QObject::connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, guard,
                         [report, down] {
                             if (!down())
                                 return;
                             // The address held until now was left here.
                             AddressHistory history;
                             if (const auto held = history.current())
                                 history.finish(held->ip, QDateTime::currentDateTimeUtc());
                             report(CliContext::Success);
                         });
        QTimer::singleShot(WaitMs, guard, [report] { report(CliContext::Transport); });
        // A disconnect the desktop client, if it runs, must not take for a drop.
        ConnectionIntent::setWanted(false);
        VpnManager::sharedManager().connection().stop();
    });
}
