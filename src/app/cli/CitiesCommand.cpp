// orvaneip-cli cities PROVINCE
#include "app/cli/CitiesCommand.h"

#include "Network/KRProvinceModel.h"
#include "Network/ServiceParameters.h"
#include "app/cli/CliServiceCall.h"

#include <QJsonArray>

void CitiesCommand::run(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1) {
        ctx.usageError(QStringLiteral("usage: cities PROVINCE"));
        return;
    }
    const QString province = args.first();
    CliContext *context = &ctx;
    CliServiceCall::send<KRProvinceModel>(
        ctx, ServiceEndpoints::GetCity, ServiceParameters::cities(province),
        [context, province](const KRProvinceModel &answer) {
            if (!answer.ret_data) {
                context->decodingError(QStringLiteral("the answer carries no city list"));
                return;
            }
            const QStringList &names = *answer.ret_data;
            context->print(names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char('\n')),
                           {{QStringLiteral("province"), province},
                            {QStringLiteral("cities"), QJsonArray::fromStringList(names)}});
            context->finish(CliContext::Success);
        });
}
