/*
 * Parses the arguments into ConnectSession options and starts a session that the command owns, so
 * it outlives run(); a parse failure starts nothing.
 */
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
    m_session = std::make_unique<ConnectSession>(ctx, options);
    m_session->start();
}
