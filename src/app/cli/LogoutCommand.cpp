// orvaneip-cli logout
#include "app/cli/LogoutCommand.h"

#include "Network/KRBaseModel.h"
#include "Network/KRDataSource.h"
#include "Network/ServiceParameters.h"
#include "app/cli/CliServiceCall.h"

void LogoutCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("logout takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    CliServiceCall::send<KRBaseModel>(
        ctx, ServiceEndpoints::ClearSession, ServiceParameters::clearSession(),
        [context](const KRBaseModel &) {
            // Only a cleared session on the service ends the local one.
            KRDataSource::share().setSession(std::nullopt);
            context->print(QStringLiteral("logged out"), {{QStringLiteral("session"), false}});
            context->finish(CliContext::Success);
        });
}
