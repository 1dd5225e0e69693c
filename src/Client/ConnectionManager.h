// The connection of a running program, owned once above everything that shows or drives it:
// the connection cycle (the line to connect to, the connect request, the cycle's address
// changes, leak protection) and the policy that brings a lost tunnel back. The connection
// page, the tray, the notifications and the settings bind to its state and call its actions;
// none of them keeps a copy of this logic or makes a core object of its own. The state is a
// set of properties with change signals, as a D-Bus adaptor would front them.
#pragma once

#include "Client/ConnectionCycle.h"
#include "Client/ReconnectPolicy.h"
#include "Network/ServiceLine.h"

#include <QObject>
#include <QString>

class LeakProtection;

class ConnectionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString publicAddress READ publicAddress NOTIFY publicAddressChanged)
    Q_PROPERTY(QString lineName READ lineName NOTIFY lineNameChanged)
    Q_PROPERTY(bool trafficBlocked READ trafficBlocked NOTIFY trafficBlockedChanged)
    Q_PROPERTY(bool automaticChange READ automaticChange NOTIFY automaticChangeChanged)
    Q_PROPERTY(int cycleSeconds READ cycleSeconds NOTIFY automaticChangeChanged)

public:
    // What the connection is doing, as every view shows it.
    enum class State {
        Disconnected, // no tunnel; traffic flows as the system routes it
        Connecting,   // a tunnel is coming up at the user's or the cycle's request
        Connected,    // the tunnel is up
        Reconnecting, // the tunnel was lost and the reconnect policy brings it back
        Blocked,      // no tunnel, and leak protection holds traffic back
    };
    Q_ENUM(State)

    explicit ConnectionManager(QObject *parent = nullptr);
    ~ConnectionManager() override;

    // Begins following the tunnel (once; later calls do nothing): the cycle observes the
    // status, the policy watches sleep and the network of this system, and a tunnel an
    // earlier run left up is shown as it is.
    void start();
    bool isStarted() const { return m_started; }

    ConnectionCycle *cycle() { return &m_cycle; }
    const ConnectionCycle *cycle() const { return &m_cycle; }
    ReconnectPolicy *reconnectPolicy() { return &m_policy; }
    LeakProtection *leakProtection() { return &m_cycle.leakProtection(); }

    State state() const { return m_state; }
    // The public address once connected (empty before the lookup answered), and its place.
    QString publicAddress() const { return m_cycle.currentIp(); }
    QString province() const { return m_cycle.currentProvince(); }
    QString city() const { return m_cycle.currentCity(); }
    // The chosen line's name (its city), empty without a chosen line.
    QString lineName() const { return m_cycle.chosenLineName(); }
    bool trafficBlocked() const { return m_blocked; }
    // The automatic change of the address on a cycle, and the cycle's length in seconds.
    bool automaticChange() const;
    int cycleSeconds() const { return m_cycle.cycleSeconds(); }

    // The one-click button: ends reconnecting or disconnects a connected tunnel, otherwise
    // connects.
    void toggleConnection();
    // A new address now: tries at once while reconnecting, changes the line of an up tunnel
    // as the cycle does, otherwise connects to a random line.
    void changeAddress();
    // Connects to the line chosen last (tries at once while reconnecting).
    void connectLastLine();
    // The user's disconnect: the tunnel goes down and stays down, nothing reconnects it.
    void disconnectTunnel();
    // A line chosen in a line list: only remembered, or connected to.
    void chooseLine(const ServiceLine &line);
    void connectToLine(const ServiceLine &line);
    // Switches the automatic change on or off for the tunnel that is up and the next ones.
    void setAutomaticChange(bool on);
    // New cycle settings were saved: a running tunnel goes down, so that the next
    // connection runs on the new cycle.
    void applyCycleSettings(bool automaticChange, int seconds);
    // Connects unless a tunnel is up or coming up (connecting on start keeps one left up).
    void connectUnlessUp();

Q_SIGNALS:
    void stateChanged(ConnectionManager::State state);
    void publicAddressChanged(const QString &ip, const QString &province, const QString &city);
    void lineNameChanged(const QString &name);
    void trafficBlockedChanged(bool blocked);
    void automaticChangeChanged(bool on);
    // While reconnecting: the next attempt is due in seconds (0: waiting for the network).
    void reconnectScheduled(int attempt, int seconds);

private:
    void updateState();

    ConnectionCycle m_cycle;
    ReconnectPolicy m_policy;
    State m_state = State::Disconnected;
    bool m_blocked = false; // as the cycle last said
    bool m_started = false;
};
