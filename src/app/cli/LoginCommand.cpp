// orvaneip-cli login
#include "app/cli/LoginCommand.h"

#include "Network/KRDataSource.h"
#include "Storage/KRSaver.h"
#include "app/cli/CliContext.h"

void LoginCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("login takes no operands; use --user NAME"));
        return;
    }
    // The login itself ran before the command (CliApplication::login).
    const KRDataSource &source = KRDataSource::share();
    const KRSaver &saver = KRSaver::share();
    const QString username = saver.getUserName();
    const QString uid = saver.getUid();
    ctx.print(QStringLiteral("logged in as %1 (uid %2)").arg(username, uid),
              {{QStringLiteral("session"), source.isLoggedIn()},
               {QStringLiteral("username"), username},
               {QStringLiteral("uid"), uid},
               {QStringLiteral("phone"), saver.getPhone()},
               {QStringLiteral("is_super"), saver.isSuper()},
               {QStringLiteral("is_pay"), saver.isPay()},
               {QStringLiteral("net_version"), source.netVersion()}});
    ctx.finish(CliContext::Success);
}
