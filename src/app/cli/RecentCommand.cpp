// orvaneip-cli recent [clear]
#include "app/cli/RecentCommand.h"

#include "Storage/RecentLines.h"
#include "app/cli/CliContext.h"
#include "app/cli/KeptRecordFormat.h"

#include <QJsonArray>

void RecentCommand::run(CliContext &ctx, const QStringList &args)
{
    // Only the single word counts: "recent clear now" is a usage error and forgets nothing.
    const bool clear = args == QStringList{QStringLiteral("clear")};
    if (!args.isEmpty() && !clear) {
        ctx.usageError(QStringLiteral("recent takes nothing, or clear"));
        return;
    }
    RecentLines recent;
    // Checked before both listing and clearing; when the store is not usable, the command stops
    // here and leaves it untouched.
    if (!KeptRecordFormat::usable(ctx, recent, QStringLiteral("recent lines")))
        return;
    if (clear) {
        KeptRecordFormat::clear(ctx, recent, int(recent.entries().size()),
                                QStringLiteral("recent lines"));
        return;
    }
    QJsonArray array;
    QStringList text;
    // Text and JSON are filled in step, so both keep the order of the stored entries.
    for (const RecentLines::Entry &entry : recent.entries()) {
        array.append(KeptRecordFormat::recent(entry));
        text << KeptRecordFormat::recentText(entry);
    }
    KeptRecordFormat::printList(ctx, QStringLiteral("recent"), array, text,
                                QStringLiteral("no line connected to yet"));
}
