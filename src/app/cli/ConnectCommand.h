// orvaneip-cli connect: connects to a line (or a random one) through the account check and
// prints each status change, then the public address and its location.
#pragma once

#include "app/cli/CliCommand.h"

#include <memory>

class ConnectSession;

class ConnectCommand : public CliCommand
{
public:
    ConnectCommand();
    ~ConnectCommand() override;

    QString name() const override { return QStringLiteral("connect"); }
    QString synopsis() const override
    {
        return QStringLiteral("[--line IP_NUM | --random | --fixed] [--wait SECONDS]");
    }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    std::unique_ptr<ConnectSession> m_session;
};
