// orvaneip-cli price: asks the price of a package, with a coupon if given.
#pragma once

#include "Network/JsonNumber.h"
#include "app/cli/CliCommand.h"

#include <functional>

class PriceCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("price"); }
    QString synopsis() const override { return QStringLiteral("PAK_ID [--coupon C]"); }
    QString summary() const override
    {
        return QStringLiteral("the price of a package, with a coupon");
    }
    QString details() const override { return QStringLiteral("  --coupon C        a coupon code"); }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;

    // Sends the checkout's price query; then receives the total, an answer without one ends
    // the command with a decoding error. Shared with the order command, which asks first.
    static void queryPrice(CliContext &ctx, const QString &pakId, const QString &coupon,
                           std::function<void(const JsonNumber &sum)> then);
};
