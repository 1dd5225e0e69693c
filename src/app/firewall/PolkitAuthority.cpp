#include "PolkitAuthority.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// polkit's subject: a kind and its details, (sa{sv}) on the wire.
struct PolkitSubject
{
    QString kind;
    QVariantMap details;
};

QDBusArgument &operator<<(QDBusArgument &a, const PolkitSubject &s)
{
    a.beginStructure();
    a << s.kind << s.details;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, PolkitSubject &s)
{
    a.beginStructure();
    a >> s.kind >> s.details;
    a.endStructure();
    return a;
}

using StringMap = QMap<QString, QString>;

// Lets the user answer an authentication dialog when the policy asks for one.
constexpr uint AllowUserInteraction = 1;

} // namespace

Q_DECLARE_METATYPE(PolkitSubject)

PolkitAuthority::PolkitAuthority(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<StringMap>();
}

void PolkitAuthority::check(const QString &sender,
                            std::function<void(bool allowed, const QString &why)> done)
{
    QDBusMessage uid = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    uid << sender;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(uid), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender, done](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    done(false, QStringLiteral("the caller's user is not known to the bus: %1")
                                    .arg(reply.error().message()));
                    return;
                }
                if (reply.value() == 0) {
                    done(true, QString());
                    return;
                }
                askPolkit(sender, done);
            });
}

void PolkitAuthority::askPolkit(const QString &sender,
                                std::function<void(bool, const QString &)> done)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                       QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                       QStringLiteral("org.freedesktop.PolicyKit1.Authority"),
                                       QStringLiteral("CheckAuthorization"));
    const PolkitSubject subject{QStringLiteral("system-bus-name"),
                                {{QStringLiteral("name"), sender}}};
    call << QVariant::fromValue(subject) << QString::fromLatin1(ActionId)
         << QVariant::fromValue(StringMap()) << AllowUserInteraction << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CheckTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(false, QStringLiteral("polkit did not answer: %1").arg(w->error().message()));
            return;
        }
        const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
        bool authorized = false;
        bool challenge = false;
        StringMap details;
        result.beginStructure();
        result >> authorized >> challenge >> details;
        result.endStructure();
        done(authorized,
             authorized
                 ? QString()
                 : QStringLiteral("polkit refused the action %1").arg(QLatin1String(ActionId)));
    });
}
