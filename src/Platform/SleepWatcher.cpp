/*
 * Subscribes to logind's sleep signal at construction and splits its flag into two signals,
 * remembering the last state to ignore repeats.
 */
#include "Platform/SleepWatcher.h"

SleepWatcher::SleepWatcher(const QDBusConnection &bus, QObject *parent) : QObject(parent)
{
    QDBusConnection connection(bus);
    m_watching =
        connection.isConnected() &&
        connection.connect(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void SleepWatcher::prepareForSleep(bool start)
{
    // logind sends each edge once; a repeated one changes nothing.
    if (start == m_asleep)
        return;
    // Stored before emitting, so a slot that calls isAsleep() already sees the new state.
    m_asleep = start;
    if (start)
        Q_EMIT goingToSleep();
    else
        Q_EMIT resumed();
}
