// orvaneip-cli provinces
#include "app/cli/ProvincesCommand.h"

#include "Network/KRProvinceModel.h"
#include "app/cli/CliServiceCall.h"

#include <QJsonArray>

void ProvincesCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("provinces takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    CliServiceCall::send<KRProvinceModel>(
        ctx, ServiceEndpoints::GetProvince, std::nullopt, [context](const KRProvinceModel &answer) {
            const QStringList names = answer.ret_data.value_or(QStringList());
            context->print(names.join(QLatin1Char('\n')),
                           {{QStringLiteral("provinces"), QJsonArray::fromStringList(names)}});
            context->finish(CliContext::Success);
        });
}
