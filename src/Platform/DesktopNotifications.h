// The desktop's notification server (org.freedesktop.Notifications on the session bus): shows
// a notification with optional action buttons and reports which action the user chose.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");

    // One button of a notification: the key reported back and the label shown.
    struct Action
    {
        QString key;
        QString label;
    };

    explicit DesktopNotifications(const QString &applicationName,
                                  const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);

    // Whether a notification server runs on the bus now.
    bool isAvailable() const;

    // Shows a notification of kind (our own tag: a newer one of the same kind replaces the
    // one still shown). Returns at once; failed() follows when the server refuses or is gone.
    void notify(const QString &kind, const QString &summary, const QString &body,
                const QList<Action> &actions = {});

Q_SIGNALS:
    // The user chose action key on the notification of kind.
    void actionInvoked(const QString &kind, const QString &key);
    void failed(const QString &kind, const QString &error);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &key);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QString m_applicationName;
    // Server ids of the notifications still shown, by kind and back.
    QHash<QString, uint> m_idOfKind;
    QHash<uint, QString> m_kindOfId;
};
