// orvaneip-cli logout: clears the kept login's session on the service, then forgets it here;
// it ends the login here even when there is none or the service cannot be reached.
#pragma once

#include "app/cli/CliCommand.h"

class LogoutCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("logout"); }
    QString synopsis() const override { return QStringLiteral(""); }
    QString summary() const override
    {
        return QStringLiteral(
            "ends the login on the service and here; later commands need a new login");
    }
    void run(CliContext &ctx, const QStringList &args) override;
};
