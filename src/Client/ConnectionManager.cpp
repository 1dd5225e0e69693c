/*
 * Turns the events of the connection cycle and the reconnect policy into one state for the user
 * interface, and passes the user's commands on to whichever of the two should act. Signals from
 * both lead to updateState(), which works the state out afresh and announces it only when it
 * differs from the last. Commands look at that state, or at the policy, first, because the same
 * button means something else while a reconnect is going on. start() has to run once to set the
 * cycle and the policy's system watch going.
 */
#include "Client/ConnectionManager.h"

#include "Client/ConnectionIntent.h"
#include "Storage/Settings.h"
#include "VPN/VpnManager.h"

#include <QPointer>

// m_policy and m_blocked are initialised from m_cycle, so m_cycle must stay declared before both:
// members are built in declaration order.
ConnectionManager::ConnectionManager(QObject *parent)
    : QObject(parent), m_policy(&m_cycle), m_blocked(m_cycle.trafficBlocked())
{
    connect(&m_cycle, &ConnectionCycle::displayChanged, this,
            [this](ConnectionCycle::Display display) {
                // A drop shows idle just before the cycle announces it, and the announcement
                // sets the reconnect going: the state waits for it rather than flashing
                // "disconnected" (and, should no announcement come, catches up at once).
                if (display == ConnectionCycle::Display::Idle && m_state == State::Connected &&
                    ConnectionIntent::wanted()) {
                    // Queued, so it runs from the event loop after the current signal handlers; if
                    // the drop was announced meanwhile, the state is already right and this call
                    // changes nothing.
                    QMetaObject::invokeMethod(this, &ConnectionManager::updateState,
                                              Qt::QueuedConnection);
                    return;
                }
                updateState();
            });
    connect(&m_cycle, &ConnectionCycle::droppedUnexpectedly, this, &ConnectionManager::updateState);
    connect(&m_cycle, &ConnectionCycle::trafficBlockedChanged, this, [this](bool blocked) {
        // Stored before updateState(), which reads it; listeners therefore hear of the new state
        // before the blocking itself.
        m_blocked = blocked;
        updateState();
        Q_EMIT trafficBlockedChanged(blocked);
    });
    connect(&m_policy, &ReconnectPolicy::reconnectingChanged, this,
            &ConnectionManager::updateState);
    connect(&m_policy, &ReconnectPolicy::attemptScheduled, this,
            &ConnectionManager::reconnectScheduled);
    connect(&m_cycle, &ConnectionCycle::publicAddressChanged, this,
            &ConnectionManager::publicAddressChanged);
    connect(&m_cycle, &ConnectionCycle::chosenLineNameChanged, this,
            &ConnectionManager::lineNameChanged);
}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::start()
{
    if (m_started)
        return;
    m_started = true;
    m_policy.watchSystem();
    m_cycle.start();
    // Quitting leaves the tunnel up; the next run shows it as it is rather than as idle.
    VpnManager::sharedManager().refreshStatus([self = QPointer<ConnectionManager>(this)] {
        // The pointer turns null if the manager is destroyed before the answer arrives.
        if (!self)
            return;
        using Display = ConnectionCycle::Display;
        const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
        const Display display = self->m_cycle.display();
        // Only a tunnel the display does not show yet is handed on, so a status already handled is
        // not processed twice.
        if ((status == VpnBackend::Connected && display != Display::Connected) ||
            (status == VpnBackend::Connecting && display != Display::Connecting))
            self->m_cycle.vpnStatusDidChanged();
    });
}

bool ConnectionManager::automaticChange() const
{
    return Settings::isOn(Settings::AutoConnect);
}

// The order of the tests is the priority: a policy that is reconnecting while traffic is blocked
// gives Reconnecting, and a blocked connect attempt gives Blocked, not Connecting.
void ConnectionManager::updateState()
{
    using Display = ConnectionCycle::Display;
    const Display display = m_cycle.display();
    State state = State::Disconnected;
    if (display == Display::Connected)
        state = State::Connected;
    else if (m_policy.isReconnecting())
        state = State::Reconnecting;
    else if (m_blocked)
        state = State::Blocked;
    else if (display == Display::Connecting)
        state = State::Connecting;
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void ConnectionManager::toggleConnection()
{
    // Between attempts the display may be idle, where connectVPN() would ask for a connect; here
    // the button has to end the reconnecting.
    if (m_policy.isReconnecting())
        m_cycle.disconnectTunnel();
    else
        m_cycle.connectVPN();
}

void ConnectionManager::changeAddress()
{
    if (m_state == State::Reconnecting)
        m_policy.reconnectNow();
    else if (m_state == State::Connected)
        m_cycle.reConnect(); // as when the cycle's timer fires
    else
        m_cycle.connectRandomLine();
}

void ConnectionManager::connectLastLine()
{
    if (m_state == State::Reconnecting)
        m_policy.reconnectNow();
    else
        m_cycle.connectIP();
}

void ConnectionManager::disconnectTunnel()
{
    m_cycle.disconnectTunnel();
}

void ConnectionManager::chooseLine(const ServiceLine &line)
{
    m_cycle.chooseLine(line);
}

void ConnectionManager::connectToLine(const ServiceLine &line)
{
    m_cycle.connectToLine(line);
}

void ConnectionManager::setAutomaticChange(bool on)
{
    Settings::setValue(Settings::AutoConnect, on);
    if (m_cycle.display() == ConnectionCycle::Display::Connected) {
        // A change already under way is left to finish, so the cycle is stopped only when none is
        // running.
        if (on)
            m_cycle.cycleAutoReconnect();
        else if (!m_cycle.isReconnect())
            m_cycle.stopCycle();
    }
    Q_EMIT automaticChangeChanged(on);
}

void ConnectionManager::applyCycleSettings(bool automaticChange, int seconds)
{
    Settings::setValue(Settings::CycleSeconds, seconds);
    Settings::setValue(Settings::AutoConnect, automaticChange);
    if (automaticChange) {
        // Cleared before the stop, so that the tunnel going down counts as wanted and the idle
        // display is taken over at once.
        ConnectionIntent::setWanted(false);
        VpnManager::sharedManager().connection().stop();
    }
    Q_EMIT automaticChangeChanged(automaticChange);
}

void ConnectionManager::connectUnlessUp()
{
    VpnManager::sharedManager().refreshStatus([self = QPointer<ConnectionManager>(this)] {
        const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
        // Connecting counts as up, so an attempt in progress is not started over.
        if (self && status != VpnBackend::Connected && status != VpnBackend::Connecting)
            self->m_cycle.connectIP();
    });
}
