// orvaneip-cli history: every public address the client held (when, for how long, through
// which line, where the address is located), as text, JSON or CSV; or forgets them.
#pragma once

#include "app/cli/CliCommand.h"

#include <QDateTime>

class HistoryCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("history"); }
    QString synopsis() const override { return QStringLiteral("[--since WHEN] [--csv] | clear"); }
    QString summary() const override
    {
        return QStringLiteral("lists the public addresses held, the oldest first");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  --since WHEN      only addresses held at or after WHEN: a date (2026-03-01), a "
            "local\n                    time (2026-03-01T09:30, or with Z or +08:00), or a "
            "time back from\n                    now (90s, 30m, 12h, 7d)\n  --csv             "
            "as CSV (a header row; times in UTC), for a spreadsheet\n  clear             "
            "forgets them all\nThe last 1000 addresses are kept in address-history.json in the "
            "data directory.");
    }
    bool needsService() const override { return false; }
    Keeping keeping(const QStringList &args) const override
    {
        return args.value(0) == QLatin1String("clear") ? Keeping::Must : Keeping::Reads;
    }
    QString kept() const override { return QStringLiteral("the address history"); }
    void run(CliContext &ctx, const QStringList &args) override;

    // The moment --since names, read against now; invalid, with error set, when it names none.
    static QDateTime parseSince(const QString &text, const QDateTime &now, QString *error);
};
