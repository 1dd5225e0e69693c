// Spreads the automatic changes so they are not periodic: each cycle lasts its length plus or
// minus up to a spread, drawn evenly, never below the shortest cycle. The random source is
// given, so a test can tell what each cycle will be.
#pragma once

#include <QtGlobal>

#include <functional>

class CycleJitter
{
public:
    // A number in [0, bound).
    using Random = std::function<quint32(quint32 bound)>;

    // spreadSeconds 0: every cycle lasts its length. Without a random source the system's
    // generator is used.
    explicit CycleJitter(int spreadSeconds = 0, Random random = {});

    int spreadSeconds() const { return m_spread; }
    // The next cycle in milliseconds: lengthSeconds ± spread, at least floorSeconds.
    qint64 nextIntervalMs(int lengthSeconds, int floorSeconds) const;

private:
    int m_spread;
    Random m_random;
};
