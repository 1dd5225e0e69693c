// What the client tells the desktop about its connection: connected with the new address, the
// address changed by the cycle, the tunnel dropped unexpectedly (with "重新连接"), no time left
// on the account. Each kind can be switched off in the settings and none repeats while its
// state lasts. Sent to the notification server, else shown as the tray's message.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ConnectionManager;
class DesktopNotifications;
class TrayIcon;

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // The kinds, as the notification server sees them (our tags, not shown).
    static inline const QString Connected = QStringLiteral("connected");
    static inline const QString AddressChanged = QStringLiteral("address-changed");
    static inline const QString Dropped = QStringLiteral("dropped");
    static inline const QString NoTimeLeft = QStringLiteral("no-time-left");
    // The action key of "重新连接".
    static inline const QString ReconnectAction = QStringLiteral("reconnect");

    DesktopNotifier(DesktopNotifications *notifications, TrayIcon *tray, QObject *parent = nullptr);

    void bind(ConnectionManager *connection);

Q_SIGNALS:
    // A notification went out (kind, summary, body), to the server or the tray.
    void notified(const QString &kind, const QString &summary, const QString &body);

private:
    void addressFound(const QString &ip, const QString &province, const QString &city);
    void send(const QString &kind, const QString &summary, const QString &body);
    void reconnect();

    QPointer<DesktopNotifications> m_notifications;
    QPointer<TrayIcon> m_tray;
    QPointer<ConnectionManager> m_connection;
    // Each kind's state: shown once until the state it reports ends.
    bool m_connectedShown = false;
    bool m_droppedShown = false;
    bool m_noTimeShown = false;
    bool m_cycleChange = false;
    QString m_lastAddress;
};
