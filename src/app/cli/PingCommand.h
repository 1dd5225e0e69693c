// orvaneip-cli ping: pings an address like the system's ping, line by line, with statistics.
#pragma once

#include "app/cli/CliCommand.h"

#include <memory>

class QSocketNotifier;
class STDPingServices;

class PingCommand : public CliCommand
{
public:
    PingCommand();
    ~PingCommand() override;

    QString name() const override { return QStringLiteral("ping"); }
    QString synopsis() const override
    {
        return QStringLiteral("HOST [-c COUNT] [-W TIMEOUT] [-i INTERVAL]");
    }
    bool needsService() const override { return false; }
    bool needsSettings() const override { return false; }
    // Exit 0 when a reply came, 1 when none did, 2 when no ICMP socket could be opened.
    void run(CliContext &ctx, const QStringList &args) override;

private:
    // Ctrl-C ends the session with its statistics, as with ping, instead of killing the process.
    void interruptEndsSession();

    std::unique_ptr<STDPingServices> m_session;
    int m_interruptFd = -1; // a signalfd for SIGINT while a session runs
    std::unique_ptr<QSocketNotifier> m_interrupt;
};
