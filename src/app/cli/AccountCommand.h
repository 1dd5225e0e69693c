// orvaneip-cli account: shows the account's usage and its last order.
#pragma once

#include "app/cli/CliCommand.h"

class AccountCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("account"); }
    // Empty because the command takes no operands; commandHelp() trims the space this leaves.
    QString synopsis() const override { return QStringLiteral(""); }
    QString summary() const override
    {
        return QStringLiteral("the account: usage, time left, expiry and the last order");
    }
    // Makes CliApplication obtain a login before run(), so run() itself does not check for one.
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
