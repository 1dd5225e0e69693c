// orvaneip-cli random-line
#include "app/cli/RandomLineCommand.h"

#include "Client/LineClient.h"
#include "Network/RandomLineReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CompletionNames.h"

// Asks the service for one line and prints it as text and as a record. Any operand is a usage
// error, raised before the request.
void RandomLineCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("random-line takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    LineClient::shared().randomLine(
        CliServiceCall::reply<RandomLineReply>(ctx, [context](const RandomLineReply &answer) {
            // An empty ip_num is refused like a missing one, because it is the name stored for
            // completion below.
            if (!answer.ret_data || !answer.ret_data->ip_num ||
                answer.ret_data->ip_num->isEmpty()) {
                context->decodingError(QStringLiteral("the answer names no line (no ip_num)"));
                return;
            }
            context->print(CliRecordFormat::lineText(*answer.ret_data),
                           CliRecordFormat::line(*answer.ret_data));
            CompletionNames kept;
            // Adds the single line; ProvincesCommand, by contrast, sets its whole list.
            kept.addLines({*answer.ret_data->ip_num});
            kept.save(*context);
            context->finish(CliContext::Success);
        }));
}
