// The system going to sleep and waking up, as logind announces it (PrepareForSleep on the
// system bus). Without logind nothing is reported.
#pragma once

#include <QDBusConnection>
#include <QObject>

class SleepWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SleepWatcher(const QDBusConnection &bus = QDBusConnection::systemBus(),
                          QObject *parent = nullptr);

    // Whether the signal could be subscribed to (a system bus is there).
    bool isWatching() const { return m_watching; }
    bool isAsleep() const { return m_asleep; }

Q_SIGNALS:
    void goingToSleep();
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    bool m_watching = false;
    bool m_asleep = false;
};
