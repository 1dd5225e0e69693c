#include "app/cli/StatusCommand.h"

#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/ConnectSession.h"

#include <QJsonObject>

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
    manager.refreshStatus([&ctx] {
        VpnManager &m = VpnManager::sharedManager();
        m.loadFromPreferences([&ctx](const QString &error) {
            VpnManager &mm = VpnManager::sharedManager();
            const int status = mm.connection().status();
            const QString server =
                mm.protocolConfiguration() ? mm.protocolConfiguration()->serverAddress : QString();
            const QString backend = mm.backend() ? mm.backend()->name() : QString();
            QJsonObject json{{QStringLiteral("status"), ConnectSession::statusName(status)},
                             {QStringLiteral("code"), status},
                             {QStringLiteral("ip"), QString()},
                             {QStringLiteral("backend"), backend},
                             {QStringLiteral("profile"), mm.localizedDescription()},
                             {QStringLiteral("server"), server}};
            QString text =
                QStringLiteral("status: %1 (%2)").arg(ConnectSession::statusName(status), backend);
            if (!server.isEmpty())
                text += QStringLiteral("\nprofile: %1, server %2")
                            .arg(mm.localizedDescription(), server);
            if (!error.isEmpty()) {
                json.insert(QStringLiteral("error"), error);
                text += QStringLiteral("\nprofile unreadable: %1").arg(error);
            }
            ctx.print(text, json);
            ctx.finish(CliContext::Success);
        });
    });
}
