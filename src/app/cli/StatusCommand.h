// orvaneip-cli status [--watch]: the tunnel's status, the backend, the saved profile and,
// while connected, the public address; and whether leak protection holds; or each change.
#pragma once

#include "app/cli/CliCommand.h"
#include "app/cli/StatusReport.h"

#include <memory>

class LeakProtection;
class StatusWatch;

class StatusCommand : public CliCommand
{
public:
    // How long the public-address lookup may take while connected, when no run of this program
    // saw the tunnel come up (and --timeout is not shorter).
    static constexpr int LookupTimeoutMs = 3000;

    QString name() const override { return QStringLiteral("status"); }
    QString synopsis() const override { return QStringLiteral("[--watch [--count N]]"); }
    QString summary() const override
    {
        return QStringLiteral("the tunnel's state, its profile and the public address");
    }
    QString details() const override
    {
        return QStringLiteral(
            "  --watch    the state now, then one line (one JSON object with --json) for each\n"
            "             change of the state, the public address, the line, why the tunnel\n"
            "             went down, or leak protection, until interrupted (exit 130)\n"
            "  --count N  with --watch: end after N of them (the first is the state now), with\n"
            "             the exit code of the last\n"
            "The public address is the one connect (or the desktop client) saw when the tunnel\n"
            "came up; for a tunnel neither saw, a lookup asks, for 3 s at most (not --watch). A\n"
            "tunnel that is down says why (disconnect, a drop, a failed connect, another\n"
            "program).\nExit codes, as systemctl is-active: 0 connected, 4 coming up or going "
            "down (connecting,\nreasserting, disconnecting), 5 down (disconnected, no "
            "profile); 2 and 3 as usual.\nWhile a rotation holds the tunnel, next_change_in "
            "says when it changes the address.");
    }
    bool needsService() const override { return false; }
    bool boundedByTimeout(const QStringList &args) const override
    {
        return !args.contains(QStringLiteral("--watch"));
    }
    void run(CliContext &ctx, const QStringList &args) override;

    StatusCommand();
    ~StatusCommand() override;

    // The exit code of a tunnel state: 0 up, 4 on its way, 5 down.
    static int exitCodeOf(int status);

private:
    // Prints the report, once a lookup found the address where nothing kept it.
    void print(CliContext &ctx, StatusReport report);

    std::unique_ptr<LeakProtection> m_protection;
    std::unique_ptr<StatusWatch> m_watch;
};
