#include "app/cli/DisconnectCommand.h"

#include "Client/ConnectionIntent.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/ConnectSession.h"

#include <QJsonObject>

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
    auto report = [&ctx](int exitCode) {
        const int status = VpnManager::sharedManager().connection().status();
        ctx.print(QStringLiteral("status: %1").arg(ConnectSession::statusName(status)),
                  {{QStringLiteral("status"), ConnectSession::statusName(status)},
                   {QStringLiteral("code"), status},
                   {QStringLiteral("ip"), QString()}});
        ctx.finish(exitCode);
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
                             if (down())
                                 report(CliContext::Success);
                         });
        QTimer::singleShot(WaitMs, guard, [report] { report(CliContext::Transport); });
        // A disconnect the desktop client, if it runs, must not take for a drop.
        ConnectionIntent::setWanted(false);
        VpnManager::sharedManager().connection().stopVPNTunnel();
    });
}
