// orvaneip-cli rotate: connects, then reconnects on a cycle like the automatic mode, holding
// each of COUNT public addresses for the cycle; ends with the tunnel up (or down when asked).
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
        return QStringLiteral("--cycle SECONDS [--count K] [--line IP_NUM | --random] "
                              "[--wait SECONDS] [--disconnect-after]");
    }
    QString summary() const override
    {
        return QStringLiteral(
            "changes the public address on a cycle: K addresses, each held S seconds");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  --cycle SECONDS   how long each address is held; at least 10\n  --count K         "
            "how many addresses (default 1)\n  --line IP_NUM     reconnect to this line each cycle "
            "instead of random lines\n  --random          random lines (the default)\n  --wait "
            "SECONDS    how long each tunnel may take to come up (default 30)\n  "
            "--disconnect-after  take the tunnel down at the end (it stays up otherwise)\nEach "
            "address is printed when it is seen, and again with the time it was held.");
    }
    bool needsSession() const override { return true; }
    // From the first exchange on, each is bounded by --timeout and the tunnel by --wait.
    bool boundedByTimeout(const QStringList &) const override { return false; }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    std::unique_ptr<ConnectSession> m_session;
};
