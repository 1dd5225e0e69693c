// orvaneip-cli rotate: connects, then reconnects on a cycle like the automatic mode, printing
// the public address after each connection; ends after COUNT connections with the tunnel down.
#pragma once

#include "app/cli/CliCommand.h"

#include <memory>

class ConnectSession;

class RotateCommand : public CliCommand
{
public:
    RotateCommand();
    ~RotateCommand() override;

    QString name() const override { return QStringLiteral("rotate"); }
    QString synopsis() const override
    {
        return QStringLiteral("[--line IP_NUM | --random] --cycle SECONDS --count K "
                              "[--wait SECONDS]");
    }
    bool needsSession() const override { return true; }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    std::unique_ptr<ConnectSession> m_session;
};
