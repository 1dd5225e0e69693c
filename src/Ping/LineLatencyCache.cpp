#include "Ping/LineLatencyCache.h"

#include "Ping/EchoSockets.h"
#include "Ping/PingSession.h"

#include <QPair>

#include <algorithm>

#include <memory>

LineLatencyCache::LineLatencyCache(QObject *parent)
    : QObject(parent), m_sockets(std::make_shared<EchoSockets>())
{
    m_clock.start();
    // The list is built long before its first probe: time enough for the kernel to turn
    // arrival stamps on.
    m_sockets->prepare();
}

LineLatencyCache::~LineLatencyCache()
{
    // The sessions are children; end them quietly before they go.
    for (PingSession *session : std::as_const(m_running))
        session->setCallbackHandler({});
}

void LineLatencyCache::measure(const QStringList &addresses)
{
    const qint64 now = m_clock.elapsed();
    ++m_round;
    QSet<QString> shown;
    QStringList due;
    for (const QString &address : addresses) {
        if (address.isEmpty() || shown.contains(address))
            continue;
        shown.insert(address);
        Entry &entry = m_entries[address];
        entry.shownAt = now;
        entry.shownRound = m_round;
        if (!m_running.contains(address) && !isFresh(entry))
            due.append(address);
    }
    forgetUnseen();

    // Try again only after a lifetime, so a refused socket is not retried on every scroll.
    if (m_icmpUnavailable && now - m_unavailableSince < m_lifetime)
        return;
    if (m_running.size() + due.size() > m_concurrent) {
        // Rows scrolled away give up their probes to the rows now shown.
        for (auto it = m_running.begin(); it != m_running.end();) {
            if (shown.contains(it.key())) {
                ++it;
                continue;
            }
            (*it)->setCallbackHandler({});
            (*it)->deleteLater();
            it = m_running.erase(it);
        }
    }
    for (const QString &address : std::as_const(due)) {
        if (m_running.size() >= m_concurrent)
            break;
        startProbe(address);
    }
}

LineLatencyCache::Latency LineLatencyCache::latency(const QString &address) const
{
    // An older result stays on show until its new measurement arrives.
    const auto it = m_entries.constFind(address);
    return it == m_entries.constEnd() ? Latency() : it->latency;
}

bool LineLatencyCache::isFresh(const Entry &entry) const
{
    return entry.measuredAt >= 0 && m_clock.elapsed() - entry.measuredAt < m_lifetime;
}

void LineLatencyCache::forgetUnseen()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->shownAt > m_forgetAfter && !m_running.contains(it.key()))
            it = m_entries.erase(it);
        else
            ++it;
    }
    if (m_entries.size() <= m_maximumEntries)
        return;
    // Over the bound (fast browsing): keep the most recently shown three quarters, so the
    // sort runs once per quarter of the bound, not on every call.
    QList<QPair<quint64, QString>> byAge;
    byAge.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->shownRound < m_round && !m_running.contains(it.key()))
            byAge.append({it->shownRound, it.key()});
    }
    std::sort(byAge.begin(), byAge.end());
    const qsizetype excess = m_entries.size() - m_maximumEntries * 3 / 4;
    for (qsizetype i = 0; i < qMin(excess, byAge.size()); ++i)
        m_entries.remove(byAge.at(i).second);
}

void LineLatencyCache::startProbe(const QString &address)
{
    auto *session = new PingSession(address, this, m_sockets);
    session->setMaximumPingTimes(1);
    session->setTimeoutMilliseconds(m_timeout);
    m_running.insert(address, session);

    struct Outcome
    {
        std::optional<double> milliseconds;
        bool socketRefused = false;
        QString problem;
    };
    auto outcome = std::make_shared<Outcome>();
    session->setCallbackHandler([this, session, address,
                                 outcome](const PingEvent &item,
                                          const std::optional<QList<PingEvent>> &) {
        switch (item.status) {
        case PingEvent::StatusDidReceivePacket:
            if (!outcome->milliseconds)
                outcome->milliseconds = item.timeMilliseconds;
            break;
        case PingEvent::StatusError: {
            const PingError error = session->lastError();
            outcome->socketRefused = error.step() == PingError::Socket;
            outcome->problem = error.description();
            break;
        }
        case PingEvent::StatusFinished:
            // The session must not be deleted inside its own callback.
            session->setCallbackHandler({});
            session->deleteLater();
            probeFinished(address, outcome->milliseconds, outcome->socketRefused, outcome->problem);
            break;
        default:
            break;
        }
    });
    session->startPing();
}

void LineLatencyCache::probeFinished(const QString &address, std::optional<double> milliseconds,
                                     bool socketRefused, const QString &problem)
{
    m_running.remove(address);
    if (socketRefused) {
        // No socket means no measurement of any line: stop probing instead of marking every
        // line as silent.
        m_unavailableSince = m_clock.elapsed();
        m_icmpProblem = problem;
        if (!m_icmpUnavailable) {
            m_icmpUnavailable = true;
            Q_EMIT icmpAvailabilityChanged(true);
        }
        return;
    }
    if (m_icmpUnavailable) {
        m_icmpUnavailable = false;
        m_icmpProblem.clear();
        Q_EMIT icmpAvailabilityChanged(false);
    }
    Entry &entry = m_entries[address];
    entry.measuredAt = m_clock.elapsed();
    if (milliseconds) {
        entry.latency.state = Latency::Measured;
        entry.latency.milliseconds = *milliseconds;
    } else {
        entry.latency = Latency{Latency::NoAnswer, 0};
    }
    Q_EMIT latencyChanged(address);
}
