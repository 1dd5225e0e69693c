// orvaneip-cli provinces: lists the provinces that have lines.
#pragma once

#include "app/cli/CliCommand.h"

// Describes the provinces command to the command line. It asks for no session, and it declares
// what it keeps: the names for completion, classed as a help rather than as something the command
// must store.
class ProvincesCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("provinces"); }
    QString synopsis() const override { return QStringLiteral(""); }
    QString summary() const override { return QStringLiteral("the provinces that have lines"); }
    bool needsSession() const override { return false; }
    Keeping keeping(const QStringList &) const override { return Keeping::Helps; }
    QString kept() const override { return QStringLiteral("the names shell completion offers"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
