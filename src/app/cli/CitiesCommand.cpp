// orvaneip-cli cities PROVINCE
#include "app/cli/CitiesCommand.h"

#include "Client/LineClient.h"
#include "Network/PlaceListReply.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CompletionNames.h"

#include <QJsonArray>

// Asks the service for the cities of one province, prints them and stores the names for shell
// completion.
void CitiesCommand::run(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1) {
        ctx.usageError(QStringLiteral("usage: cities PROVINCE"));
        return;
    }
    // Copied, because the callback needs the name when args may be gone.
    const QString province = args.first();
    CliContext *context = &ctx;
    LineClient::shared().cities(
        province, CliServiceCall::reply<PlaceListReply>(ctx, [context, province](
                                                                 const PlaceListReply &answer) {
            // A missing list is an unusable answer, while an empty one is a valid result that only
            // adds a remark.
            if (!answer.ret_data) {
                context->decodingError(QStringLiteral("the answer carries no city list"));
                return;
            }
            const QStringList &names = *answer.ret_data;
            if (names.isEmpty())
                context->aside(QStringLiteral("no cities"));
            context->print(names.join(QLatin1Char('\n')),
                           {{QStringLiteral("province"), province},
                            {QStringLiteral("cities"), QJsonArray::fromStringList(names)}});
            // Stored only after the list is printed; the command then finishes with Success.
            CompletionNames kept;
            kept.setCities(province, names);
            kept.save(*context);
            context->finish(CliContext::Success);
        }));
}
