// Brings the tunnel back when it is gone while the user wants it up: after an unexpected drop,
// after the system resumed from sleep and when the network came back. Attempts go through the
// connection cycle (the same connect request as the screen's) with a bounded back-off of
// 1, 2, 4 ... 60 seconds, until one succeeds or the user disconnects; a user's disconnect is
// never undone; with the setting "reconnect automatically" off nothing is done. While the machine
// sleeps or has no network, no attempt is made; the first one follows at once when it is back.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class ConnectionCycle;
class NetworkWatcher;
class SleepWatcher;

class ReconnectPolicy : public QObject
{
    Q_OBJECT
public:
    // What set a reconnect going.
    enum class Trigger {
        Dropped,         // the tunnel went down without a stop of ours
        Resumed,         // the system woke up and the tunnel was gone
        NetworkReturned, // the network came back and the tunnel was gone
    };
    Q_ENUM(Trigger)

    // Why reconnecting stopped without a tunnel.
    enum class GiveUp {
        SessionExpired, // the service ended the session: a new login is needed
        NotAllowed,     // the account may not connect (no VIP time left)
    };
    Q_ENUM(GiveUp)

    static constexpr int LongestDelaySeconds = 60;
    // An attempt that brings neither a tunnel nor a refusal (the service unreachable, the
    // responder silent) counts as failed after this long.
    static constexpr int AttemptTimeoutMs = 30000;

    explicit ReconnectPolicy(ConnectionCycle *cycle, QObject *parent = nullptr);

    // The watchers of sleep and network; either may be none (nothing is then watched).
    void setWatchers(SleepWatcher *sleep, NetworkWatcher *network);
    // Watches logind and the network of this system (its system bus), with watchers it owns.
    void watchSystem();

    bool isReconnecting() const { return m_reconnecting; }
    Trigger trigger() const { return m_trigger; }
    // The attempt under way or next (1 for the first).
    int attempt() const { return m_attempt; }
    // Seconds until the next attempt while one is scheduled, else 0.
    int secondsUntilAttempt() const;
    // True while attempts wait for the machine to wake up or the network to return.
    bool isWaitingForNetwork() const { return m_reconnecting && m_held; }

    // The wait before attempt n (1-based): 1, 2, 4 ... seconds, at most LongestDelaySeconds.
    static int delayBeforeAttempt(int attempt);

    // Tries at once (the notification's "reconnect", the tray's connect while reconnecting).
    void reconnectNow();
    // Ends reconnecting without a tunnel: the user's disconnect.
    void cancel();

Q_SIGNALS:
    void reconnectingChanged(bool reconnecting);
    // The next attempt is due in seconds (0: waiting for the network or the machine).
    void attemptScheduled(int attempt, int seconds);
    void attemptStarted(int attempt);
    // The tunnel is up again.
    void reconnected(ReconnectPolicy::Trigger trigger, int attempts);
    void gaveUp(ReconnectPolicy::GiveUp reason);

private:
    void begin(Trigger trigger, bool immediately);
    void schedule();
    void tryNow();
    void attemptFailed();
    void finish();
    void hold();
    void release();
    bool tunnelUp() const;
    bool wanted() const;

    QPointer<ConnectionCycle> m_cycle;
    QPointer<SleepWatcher> m_sleep;
    QPointer<NetworkWatcher> m_network;
    QTimer m_delay;
    QTimer m_deadline;
    bool m_reconnecting = false;
    bool m_attempting = false;
    bool m_held = false;
    // The tunnel was up in this run: only then is there something to bring back.
    bool m_seenUp = false;
    Trigger m_trigger = Trigger::Dropped;
    int m_attempt = 0;
};
