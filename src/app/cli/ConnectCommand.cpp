/*
 * Parses the arguments with the rotation options switched off and starts a ConnectSession, which
 * is kept as a member because its work goes on through signals after run() has returned.
 */
#include "app/cli/ConnectCommand.h"

#include "app/cli/CliContext.h"
#include "app/cli/ConnectSession.h"

ConnectCommand::ConnectCommand() = default;
// Defined here, where ConnectSession is a complete type, because the unique_ptr must be able to
// delete it.
ConnectCommand::~ConnectCommand() = default;

void ConnectCommand::run(CliContext &ctx, const QStringList &args)
{
    ConnectSession::Options options;
    QString error;
    if (!ConnectSession::parse(args, false, &options, &error)) {
        ctx.usageError(error);
        return;
    }
    m_session = std::make_unique<ConnectSession>(ctx, options);
    m_session->start();
}
