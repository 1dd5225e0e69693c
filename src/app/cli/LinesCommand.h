// orvaneip-cli lines: shows one page of lines, filtered by province and city, or the lines a
// keyword finds.
#pragma once

#include "app/cli/CliCommand.h"

// Holds no state of its own: the methods describe the command, and run() carries the request and
// its answer through captured values.
class LinesCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("lines"); }
    QString synopsis() const override
    {
        return QStringLiteral(
            "[--province PROVINCE] [--city CITY] [--page N] | --keyword K [--page N]");
    }
    QString summary() const override
    {
        return QStringLiteral(
            "lists the lines, a page at a time, filtered by province and city, or searched");
    }
    QString details() const override
    {
        // Keep this text in step with run(): it refuses --keyword together with --province or
        // --city, starts at page 1 when none is given, and fails when a filter finds nothing.
        return QStringLiteral(
            "  --province PROVINCE  lines of this province\n"
            "  --city CITY          lines of this city\n"
            "  --page N             page N (from 1); a page past the last is refused\n"
            "  --keyword K          lines whose name, province, city, carrier or address contain "
            "K,\n                       paged as the list is (no --province or --city with it)\n"
            "A filter or a search that finds "
            "no line is refused (exit 1). On a terminal the page and\nthe total are said on "
            "standard error; standard output carries the rows alone.");
    }
    // The lines can be listed without a login.
    bool needsSession() const override { return false; }
    // Helps, not Must: the names are saved after the rows are printed, so the listing does not
    // depend on them.
    Keeping keeping(const QStringList &) const override { return Keeping::Helps; }
    QString kept() const override { return QStringLiteral("the names shell completion offers"); }
    void run(CliContext &ctx, const QStringList &args) override;
};
