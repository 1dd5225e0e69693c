// orvaneip-cli orders: lists the account's orders of this month or the earlier ones.
#pragma once

#include "app/cli/CliCommand.h"

class OrdersCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("orders"); }
    QString synopsis() const override { return QStringLiteral("[--last-month]"); }
    QString summary() const override
    {
        return QStringLiteral("the orders of this month, or of earlier months");
    }
    QString details() const override
    {
        return QStringLiteral("  --last-month      the earlier orders instead of this month's");
    }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
