// orvaneip-cli provinces
#include "app/cli/ProvincesCommand.h"

#include "Client/LineClient.h"
#include "Network/PlaceListReply.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CompletionNames.h"

#include <QJsonArray>

// Takes no operands and prints the names in the order of the answer, one to a line and as a JSON
// array. A missing list is an error, an empty one is not.
void ProvincesCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("provinces takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    LineClient::shared().provinces(
        CliServiceCall::reply<PlaceListReply>(ctx, [context](const PlaceListReply &answer) {
            if (!answer.ret_data) {
                context->decodingError(QStringLiteral("the answer carries no province list"));
                return;
            }
            const QStringList &names = *answer.ret_data;
            if (names.isEmpty())
                context->aside(QStringLiteral("no provinces"));
            context->print(names.join(QLatin1Char('\n')),
                           {{QStringLiteral("provinces"), QJsonArray::fromStringList(names)}});
            // The names just printed also go to shell completion. No result of save() is looked
            // at, so the command goes on to finish with success.
            CompletionNames kept;
            kept.setProvinces(names);
            kept.save(*context);
            context->finish(CliContext::Success);
        }));
}
