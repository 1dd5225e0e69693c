// orvaneip-cli register USER
#include "app/cli/RegisterCommand.h"

#include "Client/LoginClient.h"
#include "Storage/Settings.h"
#include "app/cli/CliAccountText.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliPassword.h"

// Registers one account with a password that is taken from outside the arguments. A missing user
// name or password ends in a usage error before the service is asked. The callback then turns each
// outcome listed in its switch into one ending of the command, either success or a particular kind
// of error.
void RegisterCommand::run(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1) {
        ctx.usageError(QStringLiteral("usage: register USER"));
        return;
    }
    const QString username = args.first();
    const std::optional<QString> password = CliPassword::given(ctx);
    if (!password) {
        ctx.usageError(QStringLiteral("register needs the password on stdin (--password-stdin) "
                                      "or in ORVANEIP_PASSWORD"));
        return;
    }
    CliContext *context = &ctx;
    // The one password given fills both password arguments, as nothing is typed a second time
    // here.
    LoginClient::share().registerAccount(
        username, *password, *password, [context, username](const AccountResult &r) {
            switch (r.outcome) {
            case AccountResult::Succeeded: {
                // Like the registration screen: the next login defaults to this account.
                QString unkept;
                // The account already exists at this point, so a setting that cannot be saved is
                // worth a note but does not make the command fail.
                if (!Settings::setValue(Settings::UserName, username, &unkept))
                    context->note(QStringLiteral("the next login does not default to %1: %2")
                                      .arg(username, unkept));
                context->print(
                    QStringLiteral("registered %1; log in with 'orvaneip-cli login'").arg(username),
                    {{QStringLiteral("registered"), true}, {QStringLiteral("username"), username}});
                context->finish(CliContext::Success);
                break;
            }
            // Bad input is reported as a usage error, in the words of CliAccountText.
            case AccountResult::Invalid:
                context->usageError(CliAccountText::of(r));
                break;
            // Both outcomes pass on the code and message that came with the result.
            case AccountResult::Refused:
            case AccountResult::Overtop:
                context->refuse(r.code, r.message);
                break;
            case AccountResult::Failed:
                context->transportError(r.message);
                break;
            case AccountResult::Unanswered:
                context->decodingError(QStringLiteral("the registration answer carries no "
                                                      "result"));
                break;
            }
        });
}
