// orvaneip-cli order: creates an order and prints the address to pay it at (opens nothing).
#pragma once

#include "app/cli/CliCommand.h"

// Creates the order but leaves paying to the user: the result is an address, and nothing here
// waits for the payment.
class OrderCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("order"); }
    QString synopsis() const override
    {
        return QStringLiteral("PAK_ID [--coupon C] [--pay ali|wechat]");
    }
    QString summary() const override
    {
        return QStringLiteral("places an order for a package and prints where to pay");
    }
    QString details() const override
    {
        return QStringLiteral("  --coupon C        a coupon code\n  --pay ali|wechat  the Alipay "
                              "page (default) or the WeChat Pay code's address");
    }
    // An order belongs to an account, so a login is needed, unlike for listing lines.
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
