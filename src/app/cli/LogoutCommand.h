// orvaneip-cli logout: logs in, then clears the session on the service.
#pragma once

#include "app/cli/CliCommand.h"

class LogoutCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("logout"); }
    QString synopsis() const override { return QStringLiteral(""); }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
