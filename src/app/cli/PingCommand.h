// orvaneip-cli ping: pings an address like the system's ping, line by line, with statistics.
#pragma once

#include "app/cli/CliCommand.h"

#include <memory>

class QSocketNotifier;
class PingSession;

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
    QString summary() const override
    {
        return QStringLiteral("pings a host like the system's ping, with statistics");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  -c COUNT          stop after COUNT requests (default 100)\n  -W TIMEOUT        time "
            "to wait for each reply, in seconds (0.5) or with a suffix (500ms);\n                  "
            "  default 500ms\n  -i INTERVAL       pause between one reply (or time-out) and the "
            "next request, in seconds\n                    or with a suffix (default 1); at least "
            "2ms\nCtrl-C ends the session with its statistics. A request that cannot be sent "
            "counts as lost.\nWhere ICMP datagram sockets are not allowed "
            "(net.ipv4.ping_group_range), a process that may\nopen raw sockets (root) uses "
            "one. The values may follow the option at once (-c2, -W0.5).\nExit codes as the "
            "system's "
            "ping: 0 a reply came, 1 none came, 2 the host cannot be pinged\n(no ICMP socket, "
            "unknown "
            "host: one error object) or a usage error.\nWith --json each event is an object: "
            "start, "
            "reply, timeout, unexpected, not_sent (its\n\"status\" 0 started, 1 not sent, 2 reply, "
            "3 "
            "unexpected, 4 timeout), then statistics\n(status 6) with the round trips' "
            "rtt_min_ms, rtt_avg_ms, rtt_max_ms and rtt_mdev_ms.");
    }
    bool needsService() const override { return false; }
    bool needsSettings() const override { return false; }
    bool boundedByTimeout(const QStringList &) const override { return false; }
    bool hasShortOptions() const override { return true; }
    // Exit 0 when a reply came, 1 when none did, 2 when nothing could be sent (no ICMP socket,
    // no such host).
    Keeping keeping(const QStringList &) const override { return Keeping::Nothing; }
    void run(CliContext &ctx, const QStringList &args) override;

private:
    // Ctrl-C ends the session with its statistics, as with ping, instead of killing the process.
    void interruptEndsSession();

    std::unique_ptr<PingSession> m_session;
    int m_interruptFd = -1; // a signalfd for SIGINT while a session runs
    std::unique_ptr<QSocketNotifier> m_interrupt;
};
