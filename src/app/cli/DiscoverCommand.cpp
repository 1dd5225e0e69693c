#include "app/cli/DiscoverCommand.h"

#include "Discovery/ServiceDiscovery.h"
#include "Network/ServiceAddressStore.h"
#include "app/cli/CliContext.h"

#include <QJsonObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// How often a running discovery's progress is looked at.
constexpr int ProgressPollMs = 250;

} // namespace

void DiscoverCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("discover takes no arguments"));
        return;
    }
    runDiscovery(
        ctx,
        [&ctx](const QString &address) {
            ctx.print(address, {{QStringLiteral("service_address"), address}});
            ctx.finish(CliContext::Success);
        },
        [&ctx] {
            ctx.transportError(
                QStringLiteral("no beacon location led to a domain that passed its health check"));
        });
}

void DiscoverCommand::runDiscovery(CliContext &ctx, std::function<void(const QString &)> confirmed,
                                   std::function<void()> failed)
{
    ServiceDiscovery &finder = ServiceDiscovery::share();
    if (finder.state() == ServiceDiscovery::Exhausted) {
        failed();
        return;
    }
    CliContext *context = &ctx;
    // Discovery itself stays silent on failure; its exhausted signal is how we learn of it.
    auto watch = std::make_shared<std::vector<QMetaObject::Connection>>();
    auto unwatch = [watch] {
        for (const QMetaObject::Connection &c : *watch)
            QObject::disconnect(c);
    };
    watch->push_back(
        QObject::connect(&finder, &ServiceDiscovery::exhausted, &finder, [unwatch, failed] {
            unwatch();
            failed();
        }));
    // Discovery moves from one beacon location to the next without a signal: the location
    // in hand is read a few times a second and shown when it changes.
    auto poll = std::make_shared<QTimer>();
    poll->setInterval(ProgressPollMs);
    QObject::connect(poll.get(), &QTimer::timeout, &finder, [context, &finder] {
        if (finder.isRunning())
            context->progress(QStringLiteral("looking for the service… %1/%2")
                                  .arg(finder.beaconIndex() + 1)
                                  .arg(qMax(1, int(finder.beaconLocations().size()))));
    });
    poll->start();
    watch->push_back(
        QObject::connect(&finder, &ServiceDiscovery::exhausted, &finder, [poll] { poll->stop(); }));
    finder.discover([unwatch, confirmed, poll] {
        poll->stop();
        unwatch();
        confirmed(ServiceAddressStore::helper().serviceAddress());
    });
}
