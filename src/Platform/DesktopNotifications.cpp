/*
 * Sends notifications over D-Bus, at most one remembered per kind, and reports the actions the
 * user picks by that kind. m_idOfKind and m_kindOfId are two directions of one mapping and must
 * change together. notify() passes the kind's last id so that the server replaces that
 * notification, the asynchronous reply records the id, and the close signal forgets it.
 */
#include "Platform/DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The server's own default for how long a notification stays.
constexpr int ServerDefaultTimeout = -1;
} // namespace

DesktopNotifications::DesktopNotifications(const QString &applicationName,
                                           const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_applicationName(applicationName)
{
    // The signals come from the server's unique name; QtDBus follows the owner of Service.
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    // The slot is found at run time by this text, so its argument types must match both onClosed
    // and the signal.
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

bool DesktopNotifications::isAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // Asks whether the name has an owner now; a server that the bus would start on demand does not
    // count until it runs.
    return m_bus.interface()->isServiceRegistered(Service).value();
}

void DesktopNotifications::notify(const QString &kind, const QString &summary, const QString &body,
                                  const QList<Action> &actions)
{
    QStringList actionList;
    // Keys and labels alternate in one flat list, so two actions give four strings.
    for (const Action &action : actions)
        actionList << action.key << action.label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvaneip"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Order and types follow the signature of Notify. The id must be unsigned, and 0 asks for a
    // new notification instead of a replacement.
    call << m_applicationName << m_idOfKind.value(kind, 0u) << QStringLiteral("orvaneip") << summary
         << body << actionList << hints << ServerDefaultTimeout;
    // Owned by this object, so a reply still pending when it is destroyed is dropped.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, kind](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    Q_EMIT failed(kind, reply.error().message());
                    return;
                }
                const uint id = reply.value();
                const uint old = m_idOfKind.value(kind, 0u);
                // The server may assign a new id instead of reusing the old one. If 7 becomes 9,
                // the entry for 7 goes, so its later signals no longer match a kind.
                if (old != id)
                    m_kindOfId.remove(old);
                m_idOfKind.insert(kind, id);
                m_kindOfId.insert(id, kind);
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &key)
{
    // Other programs' notifications share the signal; only ours have a kind.
    const auto it = m_kindOfId.constFind(id);
    if (it != m_kindOfId.constEnd())
        Q_EMIT actionInvoked(*it, key);
}

void DesktopNotifications::onClosed(uint id, uint)
{
    // An id that is not ours yields an empty kind. The comparison keeps the kind's current id when
    // the closed notification is an older one.
    const QString kind = m_kindOfId.take(id);
    if (!kind.isEmpty() && m_idOfKind.value(kind) == id)
        m_idOfKind.remove(kind);
}
