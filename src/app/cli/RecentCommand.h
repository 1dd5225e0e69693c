// orvaneip-cli recent: the lines connected to lately, the newest first; or forgets them.
#pragma once

#include "Storage/RecentLines.h"
#include "app/cli/CliCommand.h"

// Describes the recent command, which works on a local store and so needs no service. Listing only
// reads that store, while clearing has to change it, and keeping() tells the two apart from the
// arguments.
class RecentCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("recent"); }
    QString synopsis() const override { return QStringLiteral("[clear]"); }
    QString summary() const override
    {
        return QStringLiteral("lists the lines connected to lately, the newest first");
    }
    QString details() const override
    {
        return QStringLiteral("  clear             forgets them\nThe last %1 lines are kept in "
                              "recent-lines.json in the data directory, each once.")
            .arg(RecentLines::MaximumLines);
    }
    bool needsService() const override { return false; }
    Keeping keeping(const QStringList &args) const override
    {
        // value(0) gives an empty string when there are no arguments, so plain "recent" counts as
        // reading without a size check.
        return args.value(0) == QLatin1String("clear") ? Keeping::Must : Keeping::Reads;
    }
    QString kept() const override { return QStringLiteral("the recent lines"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
