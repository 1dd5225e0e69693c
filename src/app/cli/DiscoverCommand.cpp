#include "app/cli/DiscoverCommand.h"

#include "Discovery/KRGetDomain.h"
#include "Storage/Saver.h"
#include "app/cli/CliContext.h"

#include <QJsonObject>

#include <memory>

void DiscoverCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("discover takes no arguments"));
        return;
    }
    runDiscovery(
        [&ctx](const QString &address) {
            ctx.print(address, {{QStringLiteral("service_address"), address}});
            ctx.finish(CliContext::Success);
        },
        [&ctx] {
            ctx.transportError(
                QStringLiteral("no beacon location led to a domain that passed its health check"));
        });
}

void DiscoverCommand::runDiscovery(std::function<void(const QString &)> confirmed,
                                   std::function<void()> failed)
{
    KRGetDomain &finder = KRGetDomain::share();
    if (finder.state() == KRGetDomain::Exhausted) {
        failed();
        return;
    }
    // Discovery itself stays silent on failure; its exhausted signal is how we learn of it.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(&finder, &KRGetDomain::exhausted, &finder, [watch, failed] {
        QObject::disconnect(*watch);
        failed();
    });
    finder.getDomain([watch, confirmed] {
        QObject::disconnect(*watch);
        confirmed(Saver::helper().domainPerfixString());
    });
}
