/*
 * Ends the tunnel on the user's word and reports how that went. The run refreshes the backend's
 * status first; a tunnel that is already down goes straight to the report, otherwise the code
 * listens for status changes, starts a time limit and asks the connection to stop. Both ways meet
 * in one report step, which releases leak protection, marks the tunnel record, prints the status
 * and picks a single outcome. The guard object and the leak protection are members because the
 * callbacks may still use them after run has returned.
 */
#include "app/cli/DisconnectCommand.h"

#include "Client/ConnectionIntent.h"
#include "Firewall/LeakProtection.h"
#include "Storage/AddressHistory.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliTunnelRecord.h"
#include "app/cli/ConnectSession.h"

// Defined here, not in the header, because the header only forward-declares LeakProtection and
// unique_ptr needs the complete type to delete it.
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
    // Context object for the connection and the timer below: destroying it, with the command or by
    // a second run, cuts both off.
    m_guard = std::make_unique<QObject>();
    QObject *guard = m_guard.get();
    // The user's disconnect: leak protection lets traffic out again, also when the tunnel
    // had dropped and the firewall alone was holding it shut.
    m_protection = std::make_unique<LeakProtection>();
    LeakProtection *protection = m_protection.get();
    // The user's wish that the tunnel stay down is kept for the desktop client and for a
    // rotation of another run; when it cannot be, they may take the disconnect for a drop.
    auto wishUnkept = std::make_shared<QString>();
    ConnectionIntent::setWanted(false, wishUnkept.get());
    // The release is started from the callback of the refresh, so it acts on refreshed state. Any
    // code but Success means that the tunnel was not seen down in time.
    auto report = [&ctx, protection, wishUnkept](int exitCode) {
        protection->refresh([&ctx, protection, exitCode, wishUnkept] {
            protection->release([&ctx, exitCode, wishUnkept](const LeakProtection::Result &r) {
                const QString error =
                    !r ? QString()
                       : (r.detail.isEmpty() ? QStringLiteral("the helper refused") : r.detail);
                // Read again after the release, so the printed status is the one at the end of the
                // run.
                const int status = VpnManager::sharedManager().connection().status();
                QString unkept = *wishUnkept; // the file that could not be written, and why
                // The record is marked only for a confirmed teardown. markDown gets the error
                // string only while it is empty, so an earlier message from setWanted is not
                // overwritten.
                if (exitCode == CliContext::Success)
                    CliTunnelRecord::markDown(
                        CliTunnelRecord::Reason::User,
                        QStringLiteral("taken down by 'orvaneip-cli disconnect'"),
                        unkept.isEmpty() ? &unkept : nullptr);
                ctx.print(QStringLiteral("status: %1").arg(ConnectSession::statusName(status)),
                          {{QStringLiteral("status"), ConnectSession::statusName(status)},
                           {QStringLiteral("code"), status},
                           {QStringLiteral("ip"), QString()}});
                // One failure is reported at most, the gravest first: traffic still blocked, then
                // the tunnel not down within 15 s (15000 / 1000), then a wish or record that could
                // not be kept.
                if (!error.isEmpty())
                    ctx.fail(CliContext::Failure::Settings,
                             QStringLiteral("leak protection still blocks traffic: %1").arg(error));
                else if (exitCode != CliContext::Success)
                    ctx.fail(
                        CliContext::Failure::Tunnel,
                        QStringLiteral("the tunnel was not down within %1 s").arg(WaitMs / 1000),
                        QStringLiteral("not_down"));
                else if (!unkept.isEmpty())
                    ctx.storageError(
                        QStringLiteral("the tunnel is down, but that it was taken down on purpose "
                                       "cannot be kept (%1): status cannot say why, and the "
                                       "desktop client may take it for a drop")
                            .arg(unkept));
                else
                    ctx.finish(exitCode);
            });
        });
    };
    // Invalid counts as down too; otherwise the command would wait out the full time for a tunnel
    // that has no usable state.
    auto down = [] {
        const auto s = VpnManager::sharedManager().connection().status();
        return s == VpnBackend::Disconnected || s == VpnBackend::Invalid;
    };
    // An already dropped tunnel still goes through report, since the firewall may be holding
    // traffic back without it.
    manager.refreshStatus([guard, report, down] {
        if (down()) {
            report(CliContext::Success);
            return;
        }
        // Connected before stop is called, so a status change made during that call is not missed.
        // Changes to states in between, such as disconnecting, are ignored.
        QObject::connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, guard,
                         [report, down] {
                             if (!down())
                                 return;
                             // The address held until now was left here.
                             AddressHistory history;
                             // Without an address currently held there is no entry to end, and the
                             // history stays as it is.
                             if (const auto held = history.current())
                                 history.finish(held->ip, QDateTime::currentDateTimeUtc());
                             report(CliContext::Success);
                         });
        // Transport serves here only as a code other than Success; report turns it into a Tunnel
        // failure.
        QTimer::singleShot(WaitMs, guard, [report] { report(CliContext::Transport); });
        VpnManager::sharedManager().connection().stop();
    });
}
