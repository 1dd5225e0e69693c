// orvaneip-cli status: the tunnel's status, the backend and the saved profile.
#pragma once

#include "app/cli/CliCommand.h"

class StatusCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("status"); }
    QString synopsis() const override { return QString(); }
    bool needsService() const override { return false; }
    void run(CliContext &ctx, const QStringList &args) override;
};
