/*
 * Draws the length of one automatic cycle in milliseconds from a base length, a spread and a
 * random source.
 */
#include "Client/CycleJitter.h"

#include <QRandomGenerator>

CycleJitter::CycleJitter(int spreadSeconds, Random random)
    : m_spread(qMax(0, spreadSeconds)), m_random(std::move(random))
{
    if (!m_random)
        m_random = [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); };
}

qint64 CycleJitter::nextIntervalMs(int lengthSeconds, int floorSeconds) const
{
    const qint64 length = qint64(lengthSeconds) * 1000;
    qint64 interval = length;
    if (m_spread > 0) {
        // Whole milliseconds from -spread to +spread, both ends included.
        const qint64 spread = qint64(m_spread) * 1000;
        // A spread of 5 gives a bound of 10001: a draw of 0 adds -5000 and a draw of 10000 adds
        // +5000.
        interval += qint64(m_random(quint32(2 * spread + 1))) - spread;
    }
    return qMax(interval, qint64(floorSeconds) * 1000);
}
