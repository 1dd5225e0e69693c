// Measured round-trip times of the lines' ping addresses: one echo per address, a few probes
// at a time, each result kept for about a minute, so the table never waits for the network.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class STDPingServices;

class LineLatencyCache : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultConcurrentProbes = 4;
    static constexpr int DefaultLifetimeMilliseconds = 60000;
    // Longer than a ping session's 500 ms: a far line answering in 600 ms is slow, not dead,
    // and the cell should say so rather than show no answer.
    static constexpr double DefaultTimeoutMilliseconds = 1000;

    // What is known about one address.
    struct Latency
    {
        enum State {
            Unmeasured, // no fresh result yet
            Measured,   // an echo reply came back
            NoAnswer,   // no reply within the time-out, or the address could not be resolved
        };
        State state = Unmeasured;
        double milliseconds = 0;
    };

    explicit LineLatencyCache(QObject *parent = nullptr);
    ~LineLatencyCache() override;

    // Asks for the addresses in this order; those with a fresh result or a probe running are
    // skipped, and queued addresses no longer asked for are dropped (the rows scrolled away).
    void measure(const QStringList &addresses);
    // The latest result of the address (also one due for a new measurement); Unmeasured
    // before the first.
    Latency latency(const QString &address) const;

    // True once an ICMP socket could not be opened: nothing can be measured on this machine
    // until the lifetime has passed and a new probe succeeds.
    bool icmpUnavailable() const { return m_icmpUnavailable; }
    QString icmpProblem() const { return m_icmpProblem; }

    int concurrentProbes() const { return m_concurrent; }
    void setConcurrentProbes(int count) { m_concurrent = qMax(1, count); }
    int lifetimeMilliseconds() const { return m_lifetime; }
    void setLifetimeMilliseconds(int milliseconds) { m_lifetime = milliseconds; }
    double timeoutMilliseconds() const { return m_timeout; }
    void setTimeoutMilliseconds(double milliseconds) { m_timeout = milliseconds; }
    // Probes running and waiting.
    int runningProbes() const { return int(m_running.size()); }
    int queuedProbes() const { return int(m_queue.size()); }

Q_SIGNALS:
    // A result for the address arrived.
    void latencyChanged(const QString &address);
    // ICMP sockets became unavailable (once) or available again.
    void icmpAvailabilityChanged(bool unavailable);

private:
    struct Entry
    {
        Latency latency;
        qint64 measuredAt = 0; // on m_clock
    };

    bool isFresh(const Entry &entry) const;
    void startProbes();
    void startProbe(const QString &address);
    void probeFinished(const QString &address, std::optional<double> milliseconds,
                       bool socketRefused, const QString &problem);

    QHash<QString, Entry> m_entries;
    QStringList m_queue;
    QHash<QString, STDPingServices *> m_running; // children of this cache
    QElapsedTimer m_clock;
    int m_concurrent = DefaultConcurrentProbes;
    int m_lifetime = DefaultLifetimeMilliseconds;
    double m_timeout = DefaultTimeoutMilliseconds;
    bool m_icmpUnavailable = false;
    qint64 m_unavailableSince = 0;
    QString m_icmpProblem;
};
