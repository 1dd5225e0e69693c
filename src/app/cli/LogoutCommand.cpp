// orvaneip-cli logout
#include "app/cli/LogoutCommand.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliDemoLogin.h"
#include "app/cli/CliSessionStore.h"

#include <QJsonObject>

namespace {

// Forgets the login here, whatever the service said, takes the account's tunnel down, and
// reports it.
void endHere(CliContext *context, bool serviceCleared, const QString &serviceProblem)
{
    AccountClient::shared().endLogin([context, serviceCleared, serviceProblem] {
        QString why;
        const bool forgotten =
            context->demo ? CliDemoLogin::clear(&why) : CliSessionStore().remove(&why);
        if (!forgotten) {
            context->storageError(QStringLiteral("the kept login cannot be removed: %1").arg(why));
            return;
        }
        if (!serviceProblem.isEmpty())
            context->note(QStringLiteral("the service could not be told "
                                         "(%1); its session ends when it expires")
                              .arg(serviceProblem));
        context->print(QStringLiteral("logged out"),
                       {{QStringLiteral("session"), false},
                        {QStringLiteral("service_cleared"), serviceCleared}});
        context->finish(CliContext::Success);
    });
}

} // namespace

void LogoutCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("logout takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    // The demo's service lives for one run: it has no session of an earlier one to clear.
    const std::optional<CliSessionStore::Session> kept =
        ctx.demo ? std::nullopt : CliSessionStore().read();
    if (!kept) {
        endHere(context, false, QString());
        return;
    }
    CliSessionStore::adopt(*kept);
    // The service is told first so that the session ends there too; the login here ends
    // in every case, so no later command runs with it.
    AccountClient::shared().clearSession(
        {[context](const ReplyEnvelope &) { endHere(context, true, QString()); },
         [context](const QString &code, const QString &msg) {
             endHere(context, false, QStringLiteral("refused: \"%1\" (code %2)").arg(msg, code));
         },
         [context](const RequestError &error) {
             endHere(context, false, error.localizedDescription());
         },
         [context](const ReplyEnvelope &) {
             endHere(context, false, QStringLiteral("its answer carries no result"));
         }});
}
