// orvaneip-cli packages: lists the packages the account can buy.
#pragma once

#include "app/cli/CliCommand.h"

// Describes the packages command to the command line: it takes no operands, hence the empty
// synopsis, and declares that it needs a session.
class PackagesCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("packages"); }
    QString synopsis() const override { return QStringLiteral(""); }
    QString summary() const override { return QStringLiteral("the packages on sale"); }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;
};
