// orvaneip-cli lines: shows one page of lines, filtered by province and city, or the lines a
// keyword finds.
#pragma once

#include "app/cli/CliCommand.h"

class LinesCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("lines"); }
    QString synopsis() const override
    {
        return QStringLiteral("[--province P] [--city C] [--page N] | --keyword K");
    }
    bool needsSession() const override { return false; }
    void run(CliContext &ctx, const QStringList &args) override;
};
