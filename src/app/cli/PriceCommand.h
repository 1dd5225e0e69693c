// orvaneip-cli price: asks the price of a package, with a coupon if given.
#pragma once

#include "Network/JsonNumber.h"
#include "app/cli/CliCommand.h"

#include <functional>

class PriceCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("price"); }
    QString synopsis() const override
    {
        return QStringLiteral("PAK_ID [--coupon C] [--pay ali|wechat]");
    }
    QString summary() const override
    {
        return QStringLiteral(
            "the price of a package, with a coupon, as a payment method charges it");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  --coupon C        a coupon code\n  --pay ali|wechat  what Alipay or WeChat "
            "Pay charges, as 'order' does (Alipay takes ¥1 off)");
    }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;

    // Sends the checkout's price query; then receives the total, an answer without one ends
    // the command with a decoding error. Shared with the order command, which asks first.
    static void queryPrice(CliContext &ctx, const QString &pakId, const QString &coupon,
                           std::function<void(const JsonNumber &sum)> then);
    // PAK_ID and --pay as price and order take them; false after a usage error.
    static bool parsePackage(CliContext &ctx, const QString &text, qint64 *pakId);
    static bool parsePay(CliContext &ctx, const QString &text, bool *alipay);
};
