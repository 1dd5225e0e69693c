// orvaneip-cli status: the tunnel's status, the backend, the saved profile and, while
// connected, the public address; and whether leak protection holds.
#pragma once

#include "app/cli/CliCommand.h"

#include <memory>

class LeakProtection;

class StatusCommand : public CliCommand
{
public:
    // How long the public-address lookup may take while connected.
    static constexpr int LookupTimeoutMs = 5000;

    QString name() const override { return QStringLiteral("status"); }
    QString synopsis() const override { return QString(); }
    QString summary() const override
    {
        return QStringLiteral("the tunnel's state, its profile and the public address");
    }
    bool needsService() const override { return false; }
    void run(CliContext &ctx, const QStringList &args) override;

    StatusCommand();
    ~StatusCommand() override;

private:
    void report(CliContext &ctx, const LeakProtection &protection);

    std::unique_ptr<LeakProtection> m_protection;
};
