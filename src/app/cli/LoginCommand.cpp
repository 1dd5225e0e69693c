// orvaneip-cli login
#include "app/cli/LoginCommand.h"

#include "Network/LoginSession.h"
#include "Storage/Settings.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliDemoLogin.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliSessionStore.h"

void LoginCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("login takes no operands; give the account with --user "
                                      "NAME"));
        return;
    }
    // The login itself ran before the command (CliApplication::acquireSession); what later
    // commands need is kept now, or the login says why it cannot be.
    const CliSessionStore::Session session = CliSessionStore::current();
    const CliSessionStore store;
    QString why;
    const bool kept =
        ctx.demo ? CliDemoLogin::store(session.username, &why) : store.write(session, &why);
    if (!kept) {
        const QString text =
            QStringLiteral("logged in as %1, but the login cannot be kept for later commands: "
                           "%2. Give the password to each command instead (--password-stdin or "
                           "ORVANEIP_PASSWORD)")
                .arg(session.username, why);
        // No private place for it is the system's setup; a file that cannot be written is a
        // file's failure.
        if (!ctx.demo && store.filePath().isEmpty())
            ctx.settingsError(text);
        else
            ctx.storageError(text);
        return;
    }
    const QString uid = Settings::text(Settings::Uid);
    ctx.print(QStringLiteral("logged in as %1 (uid %2)").arg(session.username, uid),
              {{QStringLiteral("session"), LoginSession::share().isLoggedIn()},
               {QStringLiteral("username"), session.username},
               {QStringLiteral("uid"), uid},
               {QStringLiteral("phone"), Settings::text(Settings::Phone)},
               {QStringLiteral("is_super"), CliRecordFormat::flag(LoginSession::share().isSuper())},
               {QStringLiteral("is_pay"), CliRecordFormat::flag(LoginSession::share().isPay())},
               {QStringLiteral("net_version"),
                CliRecordFormat::number(LoginSession::share().netVersion())}});
    ctx.finish(CliContext::Success);
}
