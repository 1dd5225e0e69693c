/*
 * Checks the options of status, then either hands over to a StatusWatch that reports changes or
 * takes one StatusReport and prints it. The single report arrives through a callback after run()
 * may have returned, so the objects it needs are kept as members. A connected tunnel without a
 * known address takes one more step, a bounded lookup, before anything is printed. The exit code
 * follows from the tunnel's state in both modes, through exitCodeOf().
 */
#include "app/cli/StatusCommand.h"

#include "Firewall/LeakProtection.h"
#include "VPN/PublicAddressLookup.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/StatusWatch.h"

namespace {

// The most changes --count waits for.
constexpr qint64 MaximumCount = 1000000;

} // namespace

StatusCommand::StatusCommand() = default;
StatusCommand::~StatusCommand() = default;

void StatusCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("count")}, {QStringLiteral("watch")});
    QString error;
    // An empty error here means that parsing passed and operands were left over.
    if (!options.parse(args, &error) || !options.operands().isEmpty()) {
        ctx.usageError(error.isEmpty() ? QStringLiteral("status takes no operands") : error);
        return;
    }
    const bool watch = options.has(QStringLiteral("watch"));
    if (options.has(QStringLiteral("count")) && !watch) {
        ctx.usageError(QStringLiteral("--count counts the changes of --watch; give --watch too"));
        return;
    }
    // The default "1" lets a missing --count pass the range check; the upper limit keeps the later
    // cast to int exact.
    const std::optional<qint64> count = CommandOptions::wholeNumber(
        QStringLiteral("--count"), options.value(QStringLiteral("count"), QStringLiteral("1")), 1,
        MaximumCount, &error);
    if (!count) {
        ctx.usageError(error);
        return;
    }
    VpnManager &manager = VpnManager::sharedManager();
    if (!manager.backend()) {
        ctx.usageError(manager.backendError());
        return;
    }
    if (watch) {
        // A missing --count becomes 0, which the watch takes as no limit, and not the default 1
        // parsed above.
        m_watch = std::make_unique<StatusWatch>(
            ctx, options.has(QStringLiteral("count")) ? int(*count) : 0);
        m_watch->start();
        return;
    }
    m_protection = std::make_unique<LeakProtection>();
    StatusReport::read(*m_protection,
                       [this, &ctx](const StatusReport &report) { print(ctx, report); });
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

// Takes the report by value because a lookup's result is written into this copy later.
void StatusCommand::print(CliContext &ctx, StatusReport report)
{
    if (!report.up() || report.addressKnown()) {
        ctx.print(report.text(), report.json());
        ctx.finish(exitCodeOf(report.status()));
        return;
    }
    // A tunnel neither program saw come up: the lookup tells the address, within a short
    // bound that the answer names when it passes.
    const int bound = qMin(LookupTimeoutMs, int(ctx.timeoutSeconds * 1000));
    auto *lookup = new PublicAddressLookup(&VpnManager::sharedManager());
    // With a timeout of 10 s the bound is 3000 ms; with 2 s it is 2000 ms.
    lookup->setTimeout(bound);
    auto done = [&ctx, report, lookup](const QString &ip, const QString &source) mutable {
        lookup->deleteLater();
        report.setLookedUp(ip, source);
        ctx.print(report.text(), report.json());
        ctx.finish(exitCodeOf(report.status()));
    };
    QObject::connect(lookup, &PublicAddressLookup::found, lookup,
                     [done](const QString &ip) mutable { done(ip, QStringLiteral("lookup")); });
    // A failed lookup still prints the report and exits as connected, since the code tells the
    // tunnel's state and not whether the address was found.
    QObject::connect(lookup, &PublicAddressLookup::failed, lookup,
                     [done, bound](const QString &why) mutable {
                         done(QString(), QStringLiteral("the lookup gave none within %1 s: %2")
                                             .arg(double(bound) / 1000.0)
                                             .arg(why));
                     });
    lookup->start(QString(), 0);
}
