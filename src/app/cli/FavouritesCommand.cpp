// orvaneip-cli favourites [list] | add IP_NUM | remove IP_NUM
#include "app/cli/FavouritesCommand.h"

#include "Client/LineClient.h"
#include "Client/LineRecords.h"
#include "Storage/FavouriteLines.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/KeptRecordFormat.h"

#include <QJsonArray>

#include <memory>

namespace {

// Names the store in the messages of KeptRecordFormat::usable, as in "the favourites cannot be
// read".
const QString What = QStringLiteral("favourites");

// Builds the JSON objects and the text rows side by side in the store's order; printList chooses
// between them and ends the command.
void list(CliContext &ctx, const FavouriteLines &favourites)
{
    QJsonArray array;
    QStringList text;
    for (const SavedLine &line : favourites.lines()) {
        array.append(KeptRecordFormat::line(line));
        text << KeptRecordFormat::lineText(line);
    }
    KeptRecordFormat::printList(
        ctx, QStringLiteral("favourites"), array, text,
        QStringLiteral("no favourite lines yet (add one: orvaneip-cli favourites add IP_NUM)"));
}

// Saves the line as the service describes it, not just the address typed, so name and place come
// along. The reply handler holds the shared pointer, which keeps the store alive after run has
// returned.
void add(CliContext &ctx, std::shared_ptr<FavouriteLines> favourites, const QString &ipNum)
{
    ctx.progress(QStringLiteral("looking up line %1…").arg(ipNum));
    CliContext *context = &ctx;
    LineClient::shared().search(
        ipNum, CliServiceCall::reply<LineListReply>(ctx, [context, favourites,
                                                          ipNum](const LineListReply &answer) {
            // Both ret_data and its list may be absent; either case becomes an empty list and ends
            // in the refusal below.
            const QList<ServiceLine> lines = answer.ret_data && answer.ret_data->list
                                                 ? *answer.ret_data->list
                                                 : QList<ServiceLine>();
            for (const ServiceLine &found : lines) {
                if (found.ip_num != ipNum)
                    continue;
                const SavedLine line = LineRecords::saved(found);
                // Asked before add, because afterwards the line would be found in either case.
                const bool already = favourites->contains(ipNum);
                QString error;
                // Also called for a line that is a favourite already; that still ends in success,
                // with "added" false in the JSON.
                if (!favourites->add(line, &error)) {
                    context->storageError(
                        QStringLiteral("the favourites were not changed: %1").arg(error));
                    return;
                }
                QJsonObject result = KeptRecordFormat::line(line);
                result.insert(QStringLiteral("added"), !already);
                context->print((already ? QStringLiteral("%1 is a favourite already")
                                        : QStringLiteral("added to the favourites: %1"))
                                   .arg(KeptRecordFormat::lineText(line)),
                               result);
                context->finish(CliContext::Success);
                return;
            }
            // Reached only when no result matched; each path inside the match has returned.
            context->fail(CliContext::Failure::Refused,
                          QStringLiteral("the service lists no line with the address %1 (see "
                                         "'orvaneip-cli lines')")
                              .arg(ipNum),
                          QStringLiteral("line"));
        }));
}

// Tells two failures apart: the store could not be changed (a storage error), or it held no such
// line (a refusal, with removed still false). It works from the store alone, so a line the service
// no longer lists can be removed too.
void remove(CliContext &ctx, FavouriteLines &favourites, const QString &ipNum)
{
    bool removed = false;
    QString error;
    if (!favourites.remove(ipNum, &removed, &error)) {
        ctx.storageError(QStringLiteral("the favourites were not changed: %1").arg(error));
        return;
    }
    if (!removed) {
        ctx.fail(CliContext::Failure::Refused,
                 QStringLiteral("%1 is no favourite (see 'orvaneip-cli favourites')").arg(ipNum),
                 QStringLiteral("not_favourite"));
        return;
    }
    ctx.print(QStringLiteral("removed from the favourites: %1").arg(ipNum),
              {{QStringLiteral("removed"), true}, {QStringLiteral("ip_num"), ipNum}});
    ctx.finish(CliContext::Success);
}

} // namespace

void FavouritesCommand::run(CliContext &ctx, const QStringList &args)
{
    // No argument at all means list.
    const QString action = args.value(0, QStringLiteral("list"));
    const bool takesLine = action == QLatin1String("add") || action == QLatin1String("remove");
    if (!takesLine && action != QLatin1String("list")) {
        ctx.usageError(
            QStringLiteral("favourites takes list, add IP_NUM or remove IP_NUM, not '%1'")
                .arg(action));
        return;
    }
    // add and remove need exactly two arguments, list takes none beyond its own name. The count is
    // tested first, so args.at(1) is reached only when it exists; an address of nothing but spaces
    // is refused as well.
    const bool rightCount = takesLine ? args.size() == 2 : args.size() <= 1;
    if (!rightCount || (takesLine && args.at(1).trimmed().isEmpty())) {
        ctx.usageError(takesLine ? QStringLiteral("favourites %1 takes one line's address "
                                                  "(ip_num, see 'lines')")
                                       .arg(action)
                                 : QStringLiteral("favourites list takes no arguments"));
        return;
    }
    // Shared rather than local because add hands it to a reply that may come after this function
    // ends.
    auto favourites = std::make_shared<FavouriteLines>();
    // On false, usable has already reported the error and ended the command, so nothing more may
    // be printed here.
    if (!KeptRecordFormat::usable(ctx, *favourites, What))
        return;
    if (action == QLatin1String("add"))
        add(ctx, favourites, args.at(1).trimmed());
    else if (action == QLatin1String("remove"))
        remove(ctx, *favourites, args.at(1).trimmed());
    else
        list(ctx, *favourites);
}
