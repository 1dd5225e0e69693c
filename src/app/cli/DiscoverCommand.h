// orvaneip-cli discover: finds the service's working domain from the beacons and prints it.
#pragma once

#include "app/cli/CliCommand.h"

#include <functional>

class DiscoverCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("discover"); }
    QString synopsis() const override { return QString(); }
    QString summary() const override
    {
        return QStringLiteral("finds the service address from the beacon files and prints it");
    }
    // Discovery is the command itself; it runs even with --no-discover.
    bool needsService() const override { return false; }
    void run(CliContext &ctx, const QStringList &args) override;

    // Runs the shared discovery once: confirmed gets the new service address, failed is called
    // when every beacon location has failed (also when an earlier run already had). Each
    // step shows as progress ("looking for the service… 2/4").
    static void runDiscovery(CliContext &ctx, std::function<void(const QString &address)> confirmed,
                             std::function<void()> failed);
};
