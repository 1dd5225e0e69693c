// orvaneip-cli random-line: asks the service to pick a line for a one-click connection.
#pragma once

#include "app/cli/CliCommand.h"

class RandomLineCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("random-line"); }
    QString synopsis() const override { return QStringLiteral(""); }
    QString summary() const override { return QStringLiteral("a line the service picks"); }
    bool needsSession() const override { return true; }
    Keeping keeping(const QStringList &) const override { return Keeping::Helps; }
    QString kept() const override { return QStringLiteral("the names shell completion offers"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
