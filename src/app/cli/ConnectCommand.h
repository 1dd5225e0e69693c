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
    QString summary() const override
    {
        return QStringLiteral("connects the tunnel to a line, a random line or the fixed server, "
                              "and prints the public address");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  --line IP_NUM     the line with this address (see 'lines'); one the service does "
            "not list is refused\n  --random          a line the service picks (the default when "
            "no line was chosen before)\n  --fixed           the fixed server of the settings, "
            "without the account check\n  --wait SECONDS    how long the tunnel may take to come "
            "up (default 30)\nWithout --line or --random the line chosen last (on the screen or "
            "with --line) is used.\nThe tunnel stays up when the command ends; 'disconnect' takes "
            "it down.");
    }
    bool needsSession() const override { return true; }
    // From the first exchange on, each is bounded by --timeout and the tunnel by --wait.
    bool boundedByTimeout(const QStringList &) const override { return false; }
    Keeping keeping(const QStringList &) const override { return Keeping::Must; }
    QString kept() const override
    {
        return QStringLiteral("the tunnel's profile and what status tells of it");
    }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    std::unique_ptr<ConnectSession> m_session;
};
