// The tunnel's state as status prints it: the backend's state and profile, leak protection,
// and what was seen of the tunnel when it came up (its public address and line, by a connect
// of this program or in the address history either program keeps) or why it went down.
#pragma once

#include "app/cli/CliTunnelRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class LeakProtection;

class StatusReport
{
public:
    // Reads it all (the backend, the profile, the helper of leak protection, the kept files);
    // done runs on the main thread once it has.
    static void read(LeakProtection &protection, std::function<void(const StatusReport &)> done);

    // The same report for another state of the tunnel (one announced while this was read).
    StatusReport withStatus(int status) const;
    // An address found now, where none was kept (source says how: "lookup", or why not).
    void setLookedUp(const QString &ip, const QString &source);

    int status() const { return m_status; }
    bool up() const;
    // Whether the address is known without asking the network.
    bool addressKnown() const { return up() && !ip().isEmpty(); }

    QJsonObject json() const;
    // What status prints: a few lines for a person.
    QString text() const;
    // One line, as status --watch prints each change.
    QString line() const;
    // Whether other tells something new: the state, the public address, the line, why the
    // tunnel is down, or leak protection's state.
    bool differsFrom(const StatusReport &other) const;

private:
    // The kept record is of the tunnel the profile leads to now.
    bool sameTunnel() const;
    // ... and it holds the tunnel's public address.
    bool recordHoldsAddress() const;
    QString ip() const;
    QString ipSource() const;
    QString lineUsed() const;
    bool downForReason() const;
    // Seconds until the rotation that holds this tunnel changes its address; null when none
    // runs (or the one that did ended without saying so).
    QJsonValue nextChangeIn() const;
    QString leakProtection() const;

    int m_status = 0;
    QString m_server;
    QString m_backend;
    QString m_profile;
    QString m_profileError;
    bool m_leakOn = false;
    bool m_firewallEngaged = false;
    bool m_helperAvailable = false;
    std::optional<CliTunnelRecord> m_record; // what a connect of this program kept
    QString m_heldIp;                        // the address history's open record, for server
    QString m_lookedUpIp;
    QString m_lookupSource;
};
