// orvaneip-cli random-line
#include "app/cli/RandomLineCommand.h"

#include "Network/KRRandIPModel.h"
#include "Network/ServiceParameters.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"

void RandomLineCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("random-line takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    CliServiceCall::send<KRRandIPModel>(
        ctx, ServiceEndpoints::GetRandomServer, ServiceParameters::randomLine(),
        [context](const KRRandIPModel &answer) {
            if (!answer.ret_data || !answer.ret_data->ip_num ||
                answer.ret_data->ip_num->isEmpty()) {
                context->decodingError(QStringLiteral("the answer names no line (no ip_num)"));
                return;
            }
            context->print(CliRecordFormat::lineText(*answer.ret_data),
                           CliRecordFormat::line(*answer.ret_data));
            context->finish(CliContext::Success);
        });
}
