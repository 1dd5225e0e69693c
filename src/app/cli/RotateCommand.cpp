#include "app/cli/RotateCommand.h"

#include "app/cli/CliContext.h"
#include "app/cli/ConnectSession.h"

RotateCommand::RotateCommand() = default;
RotateCommand::~RotateCommand() = default;

void RotateCommand::run(CliContext &ctx, const QStringList &args)
{
    ConnectSession::Options options;
    QString error;
    if (!ConnectSession::parse(args, true, &options, &error)) {
        ctx.usageError(error);
        return;
    }
    if (*options.cycleSeconds < 10)
        ctx.info(QStringLiteral("the cycle is at least 10 seconds; using 10"));
    m_session = std::make_unique<ConnectSession>(ctx, options);
    m_session->start();
}
