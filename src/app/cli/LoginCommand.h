// orvaneip-cli login: logs in and shows the account the session belongs to.
#pragma once

#include "app/cli/CliCommand.h"

class LoginCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("login"); }
    QString synopsis() const override { return QStringLiteral(""); }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
