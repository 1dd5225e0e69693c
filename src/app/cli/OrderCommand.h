// orvaneip-cli order: creates an order and prints the address to pay it at (opens nothing).
#pragma once

#include "app/cli/CliCommand.h"

class OrderCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("order"); }
    QString synopsis() const override
    {
        return QStringLiteral("PAK_ID [--coupon C] [--pay ali|wechat]");
    }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
