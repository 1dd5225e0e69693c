// orvaneip-cli price: asks the price of a package, with a coupon if given.
#pragma once

#include "app/cli/CliCommand.h"

class PriceCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("price"); }
    QString synopsis() const override { return QStringLiteral("PAK_ID [--coupon C]"); }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
