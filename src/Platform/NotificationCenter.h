// The client's notification bus: screens post named notifications with a user-info map and
// every observer of that name is called at once, on the main thread, in registration order.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QVariantMap &userInfo)>;

    // The default centre of the process.
    static NotificationCenter &defaultCenter();

    // Calls handler for every post of name while observer lives (or until removeObserver).
    void addObserver(const QObject *observer, const QString &name, Handler handler);
    void removeObserver(const QObject *observer);
    void removeObserver(const QObject *observer, const QString &name);
    void post(const QString &name, const QVariantMap &userInfo = {});

Q_SIGNALS:
    // Emitted for every post after the observers ran; lets tests record the traffic.
    void posted(const QString &name, const QVariantMap &userInfo);

private:
    struct Observation
    {
        QPointer<const QObject> observer;
        QString name;
        Handler handler;
        quint64 id;
    };
    std::vector<Observation> m_observations;
    quint64 m_nextId = 1;
};
