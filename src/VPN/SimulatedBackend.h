// A tunnel that only pretends: it walks through connecting and connected on timers, for the
// demo and for screen tests. It keeps its profile like a real backend does, and whether it is
// up in the data directory, so a later process finds it as it was left.
#pragma once

#include "VPN/VpnBackend.h"
#include "VPN/VpnProfileStore.h"

#include <QFileSystemWatcher>
#include <QTimer>

class SimulatedBackend : public VpnBackend
{
    Q_OBJECT
public:
    // How long the simulated negotiation and teardown take.
    static constexpr int ConnectDelayMs = 1500;
    static constexpr int DisconnectDelayMs = 300;

    explicit SimulatedBackend(QObject *parent = nullptr);

    QString name() const override { return QStringLiteral("simulated"); }
    void load(LoadCompletion completion) override;
    void save(const VpnConfiguration &configuration, SaveCompletion completion) override;
    bool start(QString *error) override;
    void stop() override;
    Status status() const override { return m_status; }
    QString tunnelServer() const override;
    bool canReplace() const override { return m_replaces; }
    // The next profile's tunnel "comes up" beside the current one after the connect delay.
    bool replace(QString *error) override;
    // Whether it holds two tunnels at once (on by default, as strongSwan does).
    void setReplaces(bool replaces) { m_replaces = replaces; }

    // Shortens the delays (screen tests).
    void setDelays(int connectMs, int disconnectMs);
    // The tunnel goes down by itself, as when the responder is gone (the demo's and the
    // tests' drop).
    void drop();
    // Unreachable, a start negotiates and then fails (down again after the connect delay).
    void setUnreachable(bool unreachable) { m_unreachable = unreachable; }

private:
    // own: a change of this process's tunnel, which other processes learn from the state file
    // (not one learned from it).
    void setStatus(Status status, bool own = true);

    VpnProfileStore m_store;
    Status m_status = Invalid;
    QTimer m_step;
    QFileSystemWatcher m_watch; // the state file, which other processes change
    quint64 m_seenChange = 0;   // the number of the newest change of the state file known here
    int m_connectMs = ConnectDelayMs;
    int m_disconnectMs = DisconnectDelayMs;
    bool m_unreachable = false;
    bool m_replaces = true;
};
