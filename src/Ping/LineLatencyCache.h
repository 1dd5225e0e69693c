// Measured round-trip times of the lines' ping addresses: one echo per address, every address
// shown at once in flight together over one shared socket per family, each result kept for
// about a minute and forgotten once its line has not been shown for a while, so the table
// never waits for the network and memory stays bounded over any amount of browsing.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class EchoSockets;
class PingSession;

class LineLatencyCache : public QObject
{
    Q_OBJECT
public:
    // A bound far above a page of rows or a search's 100 lines: every shown address is in
    // flight at once, and a silent line costs its own time-out, not a place in a queue.
    static constexpr int DefaultConcurrentProbes = 256;
    static constexpr int DefaultLifetimeMilliseconds = 60000;
    // Results of lines not shown for this long are forgotten.
    static constexpr int DefaultForgetAfterMilliseconds = 120000;
    // At most this many results are kept; the longest unseen go first.
    static constexpr int DefaultMaximumEntries = 1024;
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

    // Measures the addresses now shown, all at once; those with a fresh result or a probe
    // running are skipped. When the bound of probes is reached, probes of addresses no
    // longer shown are ended first; what still does not fit waits for the next call.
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
    int forgetAfterMilliseconds() const { return m_forgetAfter; }
    void setForgetAfterMilliseconds(int milliseconds) { m_forgetAfter = milliseconds; }
    int maximumEntries() const { return m_maximumEntries; }
    void setMaximumEntries(int count) { m_maximumEntries = qMax(1, count); }
    // Probes running, and the results (and probes) remembered.
    int runningProbes() const { return int(m_running.size()); }
    int rememberedAddresses() const { return int(m_entries.size()); }

Q_SIGNALS:
    // A result for the address arrived.
    void latencyChanged(const QString &address);
    // ICMP sockets became unavailable (once) or available again.
    void icmpAvailabilityChanged(bool unavailable);

private:
    struct Entry
    {
        Latency latency;
        qint64 measuredAt = -1; // on m_clock; -1 before the first result
        qint64 shownAt = 0;     // on m_clock
        quint64 shownRound = 0; // the measure call that last showed it
    };

    bool isFresh(const Entry &entry) const;
    void forgetUnseen();
    void startProbe(const QString &address);
    void probeFinished(const QString &address, std::optional<double> milliseconds,
                       bool socketRefused, const QString &problem);

    QHash<QString, Entry> m_entries;
    QHash<QString, PingSession *> m_running;    // children of this cache
    std::shared_ptr<EchoSockets> m_sockets;     // open from the first probe on
    QElapsedTimer m_clock;
    int m_concurrent = DefaultConcurrentProbes;
    int m_lifetime = DefaultLifetimeMilliseconds;
    int m_forgetAfter = DefaultForgetAfterMilliseconds;
    int m_maximumEntries = DefaultMaximumEntries;
    quint64 m_round = 0;
    double m_timeout = DefaultTimeoutMilliseconds;
    bool m_icmpUnavailable = false;
    qint64 m_unavailableSince = 0;
    QString m_icmpProblem;
};
