/*
 * Turns each request into an asynchronous method call on the system bus and its outcome into a
 * callback. The public methods only pack arguments and unpack replies; call() does the sending,
 * and errorOf() sorts bus errors into the kinds callers act on. Endpoints cross the bus through
 * the two stream operators, which the constructor registers. Replies to State are read field by
 * field in stateFrom().
 */
#include "Firewall/FirewallHelper.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QTimer>

namespace {

// Starts from Failed, so an error matched by no branch, a timeout for instance, still counts as an
// error. The helper's own refusals are told apart by name: the prefix plus "NotEnabled" gives
// NotEnabled.
FirewallHelper::Error errorOf(const QDBusError &e)
{
    using E = FirewallHelper::Error;
    const QString name = e.name();
    const QString prefix = QStringLiteral("org.orvaneip.Firewall1.Error.");
    E::Kind kind = E::Failed;
    if (e.type() == QDBusError::ServiceUnknown || e.type() == QDBusError::Disconnected ||
        name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ExecFailed") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited"))
        kind = E::Unavailable;
    else if (name == prefix + QLatin1String("NotAuthorized") ||
             e.type() == QDBusError::AccessDenied)
        kind = E::NotAuthorized;
    else if (name == prefix + QLatin1String("InvalidArgument"))
        kind = E::Invalid;
    else if (name == prefix + QLatin1String("NotEnabled"))
        kind = E::NotEnabled;
    // An error without text falls back to its D-Bus name, so there is something to show or log.
    return {kind, e.message().isEmpty() ? name : e.message()};
}

} // namespace

// Address, then port inside one structure makes the signature (sq). The reading operator must keep
// the same order, and stateFrom compares against this signature.
QDBusArgument &operator<<(QDBusArgument &argument, const FirewallHelper::Endpoint &endpoint)
{
    argument.beginStructure();
    argument << endpoint.address << endpoint.port;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FirewallHelper::Endpoint &endpoint)
{
    argument.beginStructure();
    argument >> endpoint.address >> endpoint.port;
    argument.endStructure();
    return argument;
}

FirewallHelper::FirewallHelper(QObject *parent) : QObject(parent)
{
    // The static makes the registration run once per process, however many helpers are created.
    // Without it Qt could not marshal the endpoint lists that enable and updateAllowed send.
    static const bool registered = [] {
        qDBusRegisterMetaType<Endpoint>();
        qDBusRegisterMetaType<QList<Endpoint>>();
        return true;
    }();
    Q_UNUSED(registered)
}

// Looks only for the activation file under the two prefixes; the bus is not asked, so true does
// not mean that the helper starts or answers.
bool FirewallHelper::isInstalled()
{
    const QString file =
        QStringLiteral("dbus-1/system-services/%1.service").arg(QLatin1String(ServiceName));
    for (const char *dir : {"/usr/share/", "/usr/local/share/"})
        if (QFileInfo::exists(QLatin1String(dir) + file))
            return true;
    return false;
}

void FirewallHelper::call(const QString &method, const QVariantList &arguments,
                          std::function<void(const QVariantList &, const Error &)> done)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        const Error e{Error::Unavailable,
                      QStringLiteral("no system bus: %1").arg(bus.lastError().message())};
        // Reported from the event loop, so that done never runs before call() has returned, just
        // as with a real reply. With this as context, done is dropped if the helper object is
        // destroyed first.
        QTimer::singleShot(0, this, [done, e] { done({}, e); });
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(ServiceName), QLatin1String(ObjectPath), QLatin1String(Interface), method);
    message.setArguments(arguments);
    // The watcher is a child of this object: destroying the helper while a call is pending also
    // drops its callback.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher *w) {
        // The watcher is still emitting its signal here, so it may not be deleted directly.
        w->deleteLater();
        if (w->isError())
            done({}, errorOf(w->error()));
        else
            done(w->reply().arguments(), Error());
    });
}

void FirewallHelper::enable(const QStringList &servers, const QList<Endpoint> &services,
                            const QString &tunnel, bool allowLan, Done done)
{
    // The arguments go by position, so their order is part of the interface. The endpoint list
    // needs fromValue to travel as a registered custom type.
    call(QStringLiteral("Enable"), {servers, QVariant::fromValue(services), tunnel, allowLan},
         [done](const QVariantList &, const Error &e) { done(e); });
}

void FirewallHelper::updateAllowed(const QStringList &servers, const QList<Endpoint> &services,
                                   Done done)
{
    // Neither the tunnel nor allowLan is sent, so this call cannot change them.
    call(QStringLiteral("UpdateAllowed"), {servers, QVariant::fromValue(services)},
         [done](const QVariantList &, const Error &e) { done(e); });
}

void FirewallHelper::disable(Done done)
{
    call(QStringLiteral("Disable"), {}, [done](const QVariantList &, const Error &e) { done(e); });
}

void FirewallHelper::state(
    std::function<void(const std::optional<State> &state, const Error &error)> done)
{
    // An error gives no state at all, which lets the caller tell "unknown" from "off". A
    // successful reply without arguments yields an invalid variant, which stateFrom reads as off.
    call(QStringLiteral("State"), {}, [done](const QVariantList &reply, const Error &e) {
        if (e) {
            done(std::nullopt, e);
            return;
        }
        const State s = stateFrom(reply.value(0));
        done(s, Error());
    });
}

FirewallHelper::State FirewallHelper::stateFrom(const QVariant &reply)
{
    // A map fresh from the bus arrives as a still packed QDBusArgument and has to be cast; a plain
    // QVariantMap is taken as it is.
    const QVariantMap map = reply.metaType() == QMetaType::fromType<QDBusArgument>()
                                ? qdbus_cast<QVariantMap>(reply)
                                : reply.toMap();
    // Compares the exact type because QVariant converts freely: the string "true" under "enabled"
    // would otherwise become true. A missing key or a wrong type gives an invalid variant, which
    // the conversions below turn into false, empty or 0.
    const auto typed = [&map](const char *key, QMetaType type) {
        const QVariant value = map.value(QLatin1String(key));
        return value.metaType() == type ? value : QVariant();
    };
    State s;
    s.enabled = typed("enabled", QMetaType::fromType<bool>()).toBool();
    s.servers = typed("servers", QMetaType::fromType<QStringList>()).toStringList();
    // The service's endpoints as (sq) structures; anything else is not read.
    const QVariant services = typed("services", QMetaType::fromType<QDBusArgument>());
    if (services.isValid()) {
        const QDBusArgument argument = services.value<QDBusArgument>();
        // The type check above only shows that the value is still packed, not what it holds, so
        // the signature is compared before the cast; on a mismatch the list stays empty.
        if (argument.currentSignature() == QLatin1String("a(sq)"))
            s.services = qdbus_cast<QList<Endpoint>>(argument);
    }
    s.tunnel = typed("tunnel", QMetaType::fromType<QString>()).toString();
    s.allowLan = typed("allowLan", QMetaType::fromType<bool>()).toBool();
    s.droppedPackets = typed("droppedPackets", QMetaType::fromType<qulonglong>()).toULongLong();
    return s;
}
