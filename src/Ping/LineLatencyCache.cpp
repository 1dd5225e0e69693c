#include "Ping/LineLatencyCache.h"

#include "Ping/STDPingServices.h"

#include <memory>

LineLatencyCache::LineLatencyCache(QObject *parent) : QObject(parent)
{
    m_clock.start();
}

LineLatencyCache::~LineLatencyCache()
{
    // The sessions are children; end them quietly before they go.
    for (STDPingServices *session : std::as_const(m_running))
        session->setCallbackHandler({});
}

void LineLatencyCache::measure(const QStringList &addresses)
{
    if (m_icmpUnavailable) {
        // Try again only after a lifetime, so a refused socket is not retried on every scroll.
        if (m_clock.elapsed() - m_unavailableSince < m_lifetime)
            return;
    }
    m_queue.clear();
    QSet<QString> seen;
    for (const QString &address : addresses) {
        if (address.isEmpty() || seen.contains(address) || m_running.contains(address))
            continue;
        seen.insert(address);
        const auto it = m_entries.constFind(address);
        if (it != m_entries.constEnd() && isFresh(*it))
            continue;
        m_queue.append(address);
    }
    startProbes();
}

LineLatencyCache::Latency LineLatencyCache::latency(const QString &address) const
{
    // An older result stays on show until its new measurement arrives.
    const auto it = m_entries.constFind(address);
    return it == m_entries.constEnd() ? Latency() : it->latency;
}

bool LineLatencyCache::isFresh(const Entry &entry) const
{
    return m_clock.elapsed() - entry.measuredAt < m_lifetime;
}

void LineLatencyCache::startProbes()
{
    while (m_running.size() < m_concurrent && !m_queue.isEmpty())
        startProbe(m_queue.takeFirst());
}

void LineLatencyCache::startProbe(const QString &address)
{
    auto *session = new STDPingServices(address, this);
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
                                 outcome](const STDPingItem &item,
                                          const std::optional<QList<STDPingItem>> &) {
        switch (item.status) {
        case STDPingItem::StatusDidReceivePacket:
            if (!outcome->milliseconds)
                outcome->milliseconds = item.timeMilliseconds;
            break;
        case STDPingItem::StatusError: {
            const PingError error = session->lastError();
            outcome->socketRefused = error.step() == PingError::Socket;
            outcome->problem = error.description();
            break;
        }
        case STDPingItem::StatusFinished:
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
        m_queue.clear();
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
    Entry entry;
    entry.measuredAt = m_clock.elapsed();
    if (milliseconds) {
        entry.latency.state = Latency::Measured;
        entry.latency.milliseconds = *milliseconds;
    } else {
        entry.latency.state = Latency::NoAnswer;
    }
    m_entries.insert(address, entry);
    Q_EMIT latencyChanged(address);
    startProbes();
}
