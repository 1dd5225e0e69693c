/*
 * Runs reconnecting as a small state machine fed by the cycle's and the watchers' signals and by
 * two timers. begin opens a run, and schedule arms m_delay, whose timeout calls tryNow. An attempt
 * ends in finish when the tunnel is up, or in attemptFailed, which schedules the next one.
 * m_reconnecting covers the whole run, m_attempting a single attempt, and m_held blocks attempts
 * during sleep or without a network. The run ends through finish or cancel.
 */
#include "Client/ReconnectPolicy.h"

#include "Client/ConnectionCycle.h"
#include "Client/ConnectionIntent.h"
#include "Platform/NetworkWatcher.h"
#include "Platform/SleepWatcher.h"
#include "Storage/Settings.h"
#include "VPN/VpnManager.h"

ReconnectPolicy::ReconnectPolicy(ConnectionCycle *cycle, QObject *parent)
    : QObject(parent), m_cycle(cycle)
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &ReconnectPolicy::tryNow);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(AttemptTimeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, &ReconnectPolicy::attemptFailed);

    using Display = ConnectionCycle::Display;
    connect(cycle, &ConnectionCycle::displayChanged, this, [this](Display display) {
        if (display == Display::Connected) {
            // Stays set from the first connection on; until then wanted() is false and no run can
            // begin.
            m_seenUp = true;
            // An Idle display counts as a failure only during an attempt; between attempts it is
            // the expected state and must not schedule again.
            if (m_reconnecting)
                finish();
        } else if (display == Display::Idle && m_attempting) {
            // The attempt's tunnel came up no further than negotiating.
            attemptFailed();
        }
    });
    // A drop waits out the first delay of one second, while a resume or a returning network asks
    // for an attempt at once.
    connect(cycle, &ConnectionCycle::droppedUnexpectedly, this,
            [this] { begin(Trigger::Dropped, false); });
    connect(cycle, &ConnectionCycle::disconnectRequested, this, &ReconnectPolicy::cancel);
    connect(cycle, &ConnectionCycle::connectFailed, this, [this] {
        if (m_attempting)
            attemptFailed();
    });
    // Builds the slot for each refusal. cancel comes first, so the timers are stopped, a later
    // connectFailed of the same attempt schedules nothing, and listeners hear that the run is over
    // before they hear why.
    auto refusedBy = [this](GiveUp reason) {
        return [this, reason] {
            if (!m_reconnecting)
                return;
            cancel();
            Q_EMIT gaveUp(reason);
        };
    };
    connect(cycle, &ConnectionCycle::sessionExpired, this, refusedBy(GiveUp::SessionExpired));
    connect(cycle, &ConnectionCycle::notVip, this, refusedBy(GiveUp::NotAllowed));
}

void ReconnectPolicy::setWatchers(SleepWatcher *sleep, NetworkWatcher *network)
{
    // Cuts all connections from the old watcher, which could otherwise still hold or release this
    // policy after being replaced.
    if (m_sleep)
        m_sleep->disconnect(this);
    if (m_network)
        m_network->disconnect(this);
    m_sleep = sleep;
    m_network = network;
    if (sleep) {
        connect(sleep, &SleepWatcher::goingToSleep, this, &ReconnectPolicy::hold);
        connect(sleep, &SleepWatcher::resumed, this, [this] {
            // release must come first: it refreshes m_held, which begin reads. If a run is already
            // under way, release restarts it and begin then returns at once.
            release();
            begin(Trigger::Resumed, true);
        });
    }
    if (network) {
        connect(network, &NetworkWatcher::onlineChanged, this, [this](bool online) {
            if (!online) {
                hold();
                return;
            }
            release();
            begin(Trigger::NetworkReturned, true);
        });
    }
    // The watchers report changes, so the present state is read once here. A watcher that is
    // absent does not hold anything back.
    m_held = (sleep && sleep->isAsleep()) || (network && !network->isOnline());
}

void ReconnectPolicy::watchSystem()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    setWatchers(new SleepWatcher(bus, this), new NetworkWatcher(bus, this));
}

int ReconnectPolicy::delayBeforeAttempt(int attempt)
{
    // Attempts 1, 2 and 3 wait 1, 2 and 4 seconds, attempt 6 waits 32, and attempt 7 would wait 64
    // but is cut to 60. Returning early for higher numbers also keeps the shift within the range
    // of int.
    if (attempt <= 1)
        return 1;
    if (attempt > 7) // 2^6 = 64 is already past the longest wait
        return LongestDelaySeconds;
    return qMin(1 << (attempt - 1), LongestDelaySeconds);
}

int ReconnectPolicy::secondsUntilAttempt() const
{
    // Rounds up, so 1500 ms left reads as 2 seconds and 1 ms as 1.
    return m_delay.isActive() ? (m_delay.remainingTime() + 999) / 1000 : 0;
}

bool ReconnectPolicy::tunnelUp() const
{
    const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
    return status == VpnBackend::Connected || status == VpnBackend::Reasserting;
}

bool ReconnectPolicy::wanted() const
{
    // Read now: another process (the CLI) may have disconnected meanwhile, the user may have
    // switched reconnecting off.
    return m_seenUp && ConnectionIntent::wanted() &&
           Settings::isOn(Settings::ReconnectAutomatically);
}

void ReconnectPolicy::begin(Trigger trigger, bool immediately)
{
    // A trigger that arrives during a run is ignored, so the run keeps the trigger that opened it.
    if (m_reconnecting || !wanted() || tunnelUp())
        return;
    m_reconnecting = true;
    m_trigger = trigger;
    m_attempt = 0;
    Q_EMIT reconnectingChanged(true);
    if (immediately && !m_held)
        tryNow();
    else
        schedule();
}

void ReconnectPolicy::schedule()
{
    m_delay.stop();
    if (m_held) {
        Q_EMIT attemptScheduled(m_attempt + 1, 0);
        return;
    }
    // m_attempt counts the attempts already started, so the next is one more: after three, the
    // fourth waits 8 seconds.
    const int seconds = delayBeforeAttempt(m_attempt + 1);
    m_delay.start(seconds * 1000);
    Q_EMIT attemptScheduled(m_attempt + 1, seconds);
}

void ReconnectPolicy::tryNow()
{
    if (!m_reconnecting || m_held || !m_cycle)
        return;
    if (!wanted()) {
        // Disconnected elsewhere (the CLI) or switched off while we waited.
        cancel();
        return;
    }
    // The tunnel may have come up by other means during the wait; the count reported is then that
    // of the attempts made so far, possibly 0.
    if (tunnelUp()) {
        finish();
        return;
    }
    m_delay.stop();
    ++m_attempt;
    // Flag and deadline are set before connecting, since a failure signalled from within connectIP
    // would be ignored with the flag still unset.
    m_attempting = true;
    m_deadline.start();
    Q_EMIT attemptStarted(m_attempt);
    // A tunnel still negotiating is this attempt's: its outcome decides.
    if (VpnManager::sharedManager().connection().status() != VpnBackend::Connecting)
        m_cycle->connectIP();
}

void ReconnectPolicy::reconnectNow()
{
    if (!m_reconnecting) {
        // Nothing under way: the user's own connect request, whatever the setting says.
        if (m_cycle && !tunnelUp())
            m_cycle->connectIP();
        return;
    }
    // Gives up the current attempt without scheduling a retry. The count is kept, so the new
    // attempt takes the next number; while held, tryNow still does nothing.
    m_attempting = false;
    m_deadline.stop();
    tryNow();
}

void ReconnectPolicy::attemptFailed()
{
    if (!m_reconnecting)
        return;
    m_attempting = false;
    m_deadline.stop();
    schedule();
}

void ReconnectPolicy::finish()
{
    // The count is copied and the state cleared before the signals go out, so their receivers find
    // the run already over.
    const int attempts = m_attempt;
    m_delay.stop();
    m_deadline.stop();
    m_attempting = false;
    m_reconnecting = false;
    Q_EMIT reconnectingChanged(false);
    Q_EMIT reconnected(m_trigger, attempts);
}

void ReconnectPolicy::cancel()
{
    m_delay.stop();
    m_deadline.stop();
    m_attempting = false;
    // Outside a run no signal is sent, so repeated calls announce the end once.
    if (!m_reconnecting)
        return;
    m_reconnecting = false;
    Q_EMIT reconnectingChanged(false);
}

void ReconnectPolicy::hold()
{
    // Pauses the run without ending it: m_reconnecting stays as it is, and release picks the run
    // up again.
    m_held = true;
    m_delay.stop();
    m_deadline.stop();
    m_attempting = false;
    if (m_reconnecting)
        Q_EMIT attemptScheduled(m_attempt + 1, 0);
}

void ReconnectPolicy::release()
{
    // Both conditions are read afresh, because the end of one may leave the other: a machine that
    // wakes up offline stays held until the network returns.
    const bool asleep = m_sleep && m_sleep->isAsleep();
    const bool offline = m_network && !m_network->isOnline();
    m_held = asleep || offline;
    if (m_held || !m_reconnecting)
        return;
    // Back from sleep or from no network: start the back-off over, trying at once.
    m_attempt = 0;
    tryNow();
}
