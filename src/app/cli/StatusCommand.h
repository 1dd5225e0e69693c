// orvaneip-cli status: the tunnel's status, the backend, the saved profile and, while
// connected, the public address; and whether leak protection holds.
#pragma once

#include "app/cli/CliCommand.h"
#include "app/cli/CliTunnelRecord.h"

#include <QJsonValue>

#include <memory>
#include <optional>

class LeakProtection;

class StatusCommand : public CliCommand
{
public:
    // How long the public-address lookup may take while connected, when no run of this program
    // saw the tunnel come up (and --timeout is not shorter).
    static constexpr int LookupTimeoutMs = 3000;

    QString name() const override { return QStringLiteral("status"); }
    QString synopsis() const override { return QString(); }
    QString summary() const override
    {
        return QStringLiteral("the tunnel's state, its profile and the public address");
    }
    QString details() const override
    {
        return QStringLiteral(
            "The public address is the one connect saw when the tunnel came up; for a tunnel\n"
            "another program brought up a lookup asks, for 3 s at most. A tunnel that is down\n"
            "says why (disconnect, a drop, a failed connect, another program).\nExit codes, as "
            "systemctl is-active: 0 connected, 4 coming up or going down (connecting,\n"
            "reasserting, disconnecting), 5 down (disconnected, no profile); 2 and 3 as "
            "usual.\nWhile a rotation holds the tunnel, next_change_in says when it changes the "
            "address.");
    }
    bool needsService() const override { return false; }
    void run(CliContext &ctx, const QStringList &args) override;

    StatusCommand();
    ~StatusCommand() override;

    // The exit code of a tunnel state: 0 up, 4 on its way, 5 down.
    static int exitCodeOf(int status);

    // Seconds until the rotation that holds this tunnel changes its address; null when none
    // runs (or the one that did ended without saying so).
    static QJsonValue nextChangeIn(bool sameTunnel, const std::optional<CliTunnelRecord> &seen);

private:
    void report(CliContext &ctx, const LeakProtection &protection);

    std::unique_ptr<LeakProtection> m_protection;
};
