/*
 * Wraps asynchronous D-Bus traffic with NetworkManager so that callers see paths, enums and
 * NetworkManagerError instead of wire values. Requests go through call(), which attaches a watcher
 * to the pending call and later hands the finished call to a lambda; the lambda decodes the value,
 * and errorOf() sorts the failure. In the other direction, two bus signals enter through slots
 * that drop senders other than m_owner and re-emit the rest typed. m_owner is kept by setOwner(),
 * fed both by a one-time lookup at construction and by a service watcher, and its changes become
 * managerAppeared and managerVanished.
 */
#include "VPN/NetworkManagerDBus.h"

#include <libnm/nm-dbus-interface.h>
#include <libnm/nm-vpn-dbus-interface.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

using namespace NetworkManager;

// Our enums carry NetworkManager's numbers; the installed headers are the reference.
static_assert(uint(VpnState::Activated) == NM_VPN_CONNECTION_STATE_ACTIVATED);
static_assert(uint(VpnState::Disconnected) == NM_VPN_CONNECTION_STATE_DISCONNECTED);
static_assert(uint(VpnStateReason::NoSecrets) == NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS);
static_assert(uint(VpnStateReason::ConnectionRemoved) ==
              NM_VPN_CONNECTION_STATE_REASON_CONNECTION_REMOVED);
static_assert(uint(ActiveState::Deactivating) == NM_ACTIVE_CONNECTION_STATE_DEACTIVATING);
static_assert(uint(ActiveState::Deactivated) == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED);
// Reasons of active connections are checked against the same VpnStateReason as the VPN's own
// reasons above. Both signal slots cast to that one enum, so the two numberings have to agree.
static_assert(uint(VpnStateReason::ServiceStartFailed) ==
              NM_ACTIVE_CONNECTION_STATE_REASON_SERVICE_START_FAILED);
static_assert(uint(VpnStateReason::ConnectionRemoved) ==
              NM_ACTIVE_CONNECTION_STATE_REASON_CONNECTION_REMOVED);
static_assert(uint(VpnStateReason::DeviceRemoved) ==
              NM_ACTIVE_CONNECTION_STATE_REASON_DEVICE_REMOVED);

namespace {

const QString Service = QStringLiteral(NM_DBUS_SERVICE);
const QString ManagerPath = QStringLiteral(NM_DBUS_PATH);
const QString ManagerInterface = QStringLiteral(NM_DBUS_INTERFACE);
const QString SettingsPath = QStringLiteral(NM_DBUS_PATH_SETTINGS);
const QString SettingsInterface = QStringLiteral(NM_DBUS_INTERFACE_SETTINGS);
const QString ConnectionInterface = QStringLiteral(NM_DBUS_INTERFACE_SETTINGS_CONNECTION);
const QString ActiveInterface = QStringLiteral(NM_DBUS_INTERFACE_ACTIVE_CONNECTION);
const QString VpnInterface = QStringLiteral(NM_DBUS_INTERFACE_VPN_CONNECTION);
const QString Ip4ConfigInterface = QStringLiteral(NM_DBUS_INTERFACE_IP4_CONFIG);
const QString AgentManagerPath = QStringLiteral(NM_DBUS_PATH_AGENT_MANAGER);
const QString AgentManagerInterface = QStringLiteral(NM_DBUS_INTERFACE_AGENT_MANAGER);
// The standard properties interface of D-Bus. It is called on NetworkManager's objects, with the
// interface that holds the property passed as the first argument.
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Inner a{ss} values (vpn.data, vpn.secrets, user.data) arrive still marshalled; the rest of
// the client only ever sees them as string maps.
QVariant unwrap(const QVariant &value)
{
    // Plain values such as strings, booleans and numbers are already decoded by QtDBus and pass
    // through unchanged.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    // The signature is checked before decoding, since qdbus_cast to a type that does not fit the
    // data gives no usable value.
    if (argument.currentSignature() == QLatin1String("a{ss}"))
        return QVariant::fromValue(qdbus_cast<StringMap>(argument));
    if (argument.currentSignature() == QLatin1String("as"))
        return QVariant::fromValue(qdbus_cast<QStringList>(argument));
    // Other container types stay a QDBusArgument, so whoever needs one has to decode it.
    return value;
}

ConnectionSettings unwrap(const ConnectionSettings &settings)
{
    ConnectionSettings out;
    for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting) {
        // Indexing creates the entry even when the setting has no properties, so an empty setting
        // is still present in the result.
        QVariantMap &properties = out[setting.key()];
        for (auto property = setting->cbegin(); property != setting->cend(); ++property)
            properties.insert(property.key(), unwrap(property.value()));
    }
    return out;
}

// Peels the variant that Properties.Get wraps around its value. A failed call would give an
// invalid QVariant, which reads as 0 or an empty path, so callers test isError() first to tell a
// failure from a real value.
QVariant propertyValue(const QDBusPendingCall &call)
{
    return QDBusPendingReply<QDBusVariant>(call).value().variant();
}

} // namespace

NetworkManagerDBus::NetworkManagerDBus(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Types come first, before any call can need to marshal them. The service watcher is then set
    // up before lookUpOwner() asks, so an owner change between the two is not missed.
    registerTypes();
    m_watcher =
        new QDBusServiceWatcher(Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(
        m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) { setOwner(newOwner); });
    // Signals of every active connection: the path of ours is known only once the activation
    // answers, and the states may already be moving by then.
    m_bus.connect(Service, QString(), VpnInterface, QStringLiteral("VpnStateChanged"), this,
                  SLOT(onVpnStateChanged(uint, uint, QDBusMessage)));
    // The empty path matches every object. The slot's trailing QDBusMessage is filled in by QtDBus
    // and is the only source for the sender and for the path of the active connection concerned.
    m_bus.connect(Service, QString(), ActiveInterface, QStringLiteral("StateChanged"), this,
                  SLOT(onActiveStateChanged(uint, uint, QDBusMessage)));
    lookUpOwner();
}

NetworkManagerDBus::~NetworkManagerDBus()
{
    // The arguments repeat those of the constructor's connect, because QtDBus finds the
    // subscription to remove by comparing them.
    m_bus.disconnect(Service, QString(), VpnInterface, QStringLiteral("VpnStateChanged"), this,
                     SLOT(onVpnStateChanged(uint, uint, QDBusMessage)));
    m_bus.disconnect(Service, QString(), ActiveInterface, QStringLiteral("StateChanged"), this,
                     SLOT(onActiveStateChanged(uint, uint, QDBusMessage)));
}

void NetworkManagerDBus::registerTypes()
{
    // The static initialiser runs once, on the first call; later calls find it done, so each
    // object's constructor can call this freely.
    static const bool registered = [] {
        qDBusRegisterMetaType<StringMap>();
        qDBusRegisterMetaType<ConnectionSettings>();
        // The secret agent's slots name the types by these aliases.
        qRegisterMetaType<ConnectionSettings>("NetworkManager::ConnectionSettings");
        qRegisterMetaType<StringMap>("NetworkManager::StringMap");
        return true;
    }();
    Q_UNUSED(registered)
}

bool NetworkManagerDBus::isRunning(const QDBusConnection &bus)
{
    // interface() is null on a bus that is not connected, so both are tested before the query
    // dereferences it.
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(Service);
    return reply.isValid() && reply.value();
}

// Asks the bus daemon rather than NetworkManager. The watcher reports changes only, so a
// NetworkManager that was running before this object existed would otherwise never be announced.
void NetworkManagerDBus::lookUpOwner()
{
    if (!m_bus.isConnected())
        return;
    const auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("GetNameOwner"))
                         << Service;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // When nobody owns the name the daemon answers with an error; m_owner then stays empty and
        // no signal is sent.
        const QDBusPendingReply<QString> reply = *w;
        // A change seen by the watcher meanwhile is newer than this answer.
        if (m_owner.isEmpty() && reply.isValid())
            setOwner(reply.value());
    });
}

// Turns owner changes into signals. From empty to ":1.5" only managerAppeared is sent; a restart
// seen as ":1.5" to ":1.9" sends managerVanished and then managerAppeared; back to empty sends
// only managerVanished. The same owner reported twice, by the lookup and the watcher, does
// nothing.
void NetworkManagerDBus::setOwner(const QString &owner)
{
    if (owner == m_owner)
        return;
    const bool wasRunning = !m_owner.isEmpty();
    // Stored before either signal, so during a restart slots of managerVanished already read the
    // new owner from managerOwner().
    m_owner = owner;
    if (wasRunning)
        Q_EMIT managerVanished();
    if (!m_owner.isEmpty())
        Q_EMIT managerAppeared();
}

// Sorts in two stages: the switch uses QtDBus's error type, then the name checks below override
// its result. Their order matters, as the last check narrows a case that the one before it has set
// to NotFound.
NetworkManagerError NetworkManagerDBus::errorOf(const QDBusPendingCall &call)
{
    NetworkManagerError error;
    if (!call.isError())
        return error;
    const QDBusError dbusError = call.error();
    error.name = dbusError.name();
    error.message = dbusError.message();
    switch (dbusError.type()) {
    case QDBusError::ServiceUnknown:
    // A call that got no answer in time also arrives as NoReply, so it counts as not running too.
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        error.kind = NetworkManagerError::NotRunning;
        break;
    case QDBusError::UnknownObject:
        error.kind = NetworkManagerError::NotFound;
        break;
    // NetworkManager's own errors have no type in QDBusError and land here as Refused, until their
    // names are compared below.
    default:
        error.kind = NetworkManagerError::Refused;
        break;
    }
    if (error.name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        error.kind = NetworkManagerError::NotRunning;
    // The error names are the interface name plus a suffix, so ManagerInterface gives
    // "org.freedesktop.NetworkManager.UnknownConnection".
    if (error.name == SettingsInterface + QLatin1String(".InvalidConnection") ||
        error.name == ManagerInterface + QLatin1String(".UnknownConnection") ||
        error.name == ManagerInterface + QLatin1String(".ConnectionNotActive"))
        error.kind = NetworkManagerError::NotFound;
    // NetworkManager answers a VPN start without a connection under it with the error of an
    // unknown profile; only its message tells the two apart.
    if (error.name == ManagerInterface + QLatin1String(".UnknownConnection") &&
        error.message.contains(QLatin1String("source connection")))
        error.kind = NetworkManagerError::NoBaseConnection;
    return error;
}

// Common path of the requests that expect an answer. done runs from the event loop and not inside
// this function, even without a bus, so callers may finish setting their state after calling.
// Destroying this object drops the answers still pending, because the watcher is its child and the
// timer is bound to it.
void NetworkManagerDBus::call(const QString &path, const QString &interface, const QString &method,
                              const QList<QVariant> &arguments,
                              std::function<void(const QDBusPendingCall &)> done)
{
    if (!m_bus.isConnected()) {
        // No bus at all: answer like a call that found nobody, later as every answer comes.
        const auto failed = QDBusPendingCall::fromError(QDBusError(
            QDBusError::Disconnected, QStringLiteral("Not connected to the system bus.")));
        QTimer::singleShot(0, this, [done = std::move(done), failed] { done(failed); });
        return;
    }
    auto message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher *w) {
                // deleteLater() frees the watcher only once control is back in the event loop, so
                // done can still read the finished call.
                w->deleteLater();
                done(*w);
            });
}

void NetworkManagerDBus::connectionByUuid(const QString &uuid, Reply<QString> done)
{
    // A profile that does not exist is an error reply, which errorOf() turns into NotFound; the
    // path is then empty.
    call(SettingsPath, SettingsInterface, QStringLiteral("GetConnectionByUuid"), {uuid},
         [done = std::move(done)](const QDBusPendingCall &c) {
             const QDBusPendingReply<QDBusObjectPath> reply = c;
             done(reply.isValid() ? reply.value().path() : QString(), errorOf(c));
         });
}

void NetworkManagerDBus::connectionSettings(const QString &connectionPath,
                                            Reply<ConnectionSettings> done)
{
    // The settings come back without secrets, as NetworkManager hands those out by a separate
    // call. Nested maps are unwrapped here, which NetworkManagerProfile::stringMap() relies on.
    call(connectionPath, ConnectionInterface, QStringLiteral("GetSettings"), {},
         [done = std::move(done)](const QDBusPendingCall &c) {
             const QDBusPendingReply<ConnectionSettings> reply = c;
             done(reply.isValid() ? unwrap(reply.value()) : ConnectionSettings(), errorOf(c));
         });
}

void NetworkManagerDBus::addConnection(const ConnectionSettings &settings, Reply<QString> done)
{
    call(SettingsPath, SettingsInterface, QStringLiteral("AddConnection"),
         {QVariant::fromValue(settings)}, [done = std::move(done)](const QDBusPendingCall &c) {
             const QDBusPendingReply<QDBusObjectPath> reply = c;
             done(reply.isValid() ? reply.value().path() : QString(), errorOf(c));
         });
}

void NetworkManagerDBus::updateConnection(const QString &connectionPath,
                                          const ConnectionSettings &settings, Reply<> done)
{
    // Nothing but the error is passed on, and an error of kind None means success.
    call(connectionPath, ConnectionInterface, QStringLiteral("Update"),
         {QVariant::fromValue(settings)},
         [done = std::move(done)](const QDBusPendingCall &c) { done(errorOf(c)); });
}

void NetworkManagerDBus::deleteConnection(const QString &connectionPath, Reply<> done)
{
    call(connectionPath, ConnectionInterface, QStringLiteral("Delete"), {},
         [done = std::move(done)](const QDBusPendingCall &c) { done(errorOf(c)); });
}

void NetworkManagerDBus::activateConnection(const QString &connectionPath, Reply<QString> done)
{
    // D-Bus has no null object path, so "/" stands for none. It is passed for both the device and
    // the specific object, which leaves the choice of the connection under the VPN to
    // NetworkManager.
    const QDBusObjectPath none(QStringLiteral("/"));
    call(ManagerPath, ManagerInterface, QStringLiteral("ActivateConnection"),
         {QVariant::fromValue(QDBusObjectPath(connectionPath)), QVariant::fromValue(none),
          QVariant::fromValue(none)},
         [done = std::move(done)](const QDBusPendingCall &c) {
             // Success means that the activation was accepted, not that the tunnel is up; progress
             // follows in the state signals for this path.
             const QDBusPendingReply<QDBusObjectPath> reply = c;
             done(reply.isValid() ? reply.value().path() : QString(), errorOf(c));
         });
}

void NetworkManagerDBus::deactivateConnection(const QString &activePath, Reply<> done)
{
    // Takes the path of the active connection, not that of the profile.
    call(ManagerPath, ManagerInterface, QStringLiteral("DeactivateConnection"),
         {QVariant::fromValue(QDBusObjectPath(activePath))},
         [done = std::move(done)](const QDBusPendingCall &c) { done(errorOf(c)); });
}

void NetworkManagerDBus::activeConnections(Reply<QStringList> done)
{
    call(ManagerPath, PropertiesInterface, QStringLiteral("Get"),
         {ManagerInterface, QStringLiteral("ActiveConnections")},
         [done = std::move(done)](const QDBusPendingCall &c) {
             QStringList paths;
             if (!c.isError()) {
                 const QVariant value = propertyValue(c);
                 // An array of object paths inside a variant is left marshalled by QtDBus, hence
                 // the explicit cast. An empty list without an error means that nothing is active.
                 const auto argument = value.value<QDBusArgument>();
                 for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(argument))
                     paths << path.path();
             }
             done(paths, errorOf(c));
         });
}

// Reads in two steps: the properties common to active connections, then, for a VPN only, its
// VpnState from the second interface on the same object.
void NetworkManagerDBus::activeConnection(const QString &activePath,
                                          Reply<ActiveConnectionInfo> done)
{
    QPointer<NetworkManagerDBus> self(this);
    call(activePath, PropertiesInterface, QStringLiteral("GetAll"), {ActiveInterface},
         [self, activePath, done = std::move(done)](const QDBusPendingCall &c) mutable {
             ActiveConnectionInfo info;
             if (c.isError() || !self) {
                 done(info, errorOf(c));
                 return;
             }
             const QVariantMap properties = QDBusPendingReply<QVariantMap>(c).value();
             info.connectionPath =
                 properties.value(QStringLiteral("Connection")).value<QDBusObjectPath>().path();
             info.state = ActiveState(properties.value(QStringLiteral("State")).toUInt());
             // Anything that is not a VPN is answered here with vpnState still Unknown, without
             // asking for an interface the object does not have.
             if (!properties.value(QStringLiteral("Vpn")).toBool()) {
                 done(info, NetworkManagerError());
                 return;
             }
             self->call(activePath, PropertiesInterface, QStringLiteral("Get"),
                        {VpnInterface, QStringLiteral("VpnState")},
                        [info, done = std::move(done)](const QDBusPendingCall &v) mutable {
                            // If this second read fails, done gets the error together with the
                            // profile path and state already found.
                            if (!v.isError())
                                info.vpnState = VpnState(propertyValue(v).toUInt());
                            done(info, errorOf(v));
                        });
         });
}

// Follows the active connection to its Ip4Config object and reads the address there, which takes
// two calls.
void NetworkManagerDBus::activeConnectionAddress(const QString &activePath, Reply<QString> done)
{
    QPointer<NetworkManagerDBus> self(this);
    call(activePath, PropertiesInterface, QStringLiteral("Get"),
         {ActiveInterface, QStringLiteral("Ip4Config")},
         [self, done = std::move(done)](const QDBusPendingCall &c) mutable {
             const QString configPath =
                 c.isError() ? QString() : propertyValue(c).value<QDBusObjectPath>().path();
             // A path of "/" means that no IPv4 configuration is applied yet. The answer is then
             // an empty address with an error of kind None, so an empty address alone is not a
             // failure.
             if (!self || c.isError() || configPath.isEmpty() || configPath == QLatin1String("/")) {
                 done(QString(), errorOf(c));
                 return;
             }
             self->call(configPath, PropertiesInterface, QStringLiteral("Get"),
                        {Ip4ConfigInterface, QStringLiteral("AddressData")},
                        [done = std::move(done)](const QDBusPendingCall &a) {
                            QString address;
                            if (!a.isError()) {
                                const auto argument = propertyValue(a).value<QDBusArgument>();
                                const auto entries = qdbus_cast<QList<QVariantMap>>(argument);
                                // Each entry is a map describing one address; only the first entry
                                // counts, and an empty list leaves the address empty.
                                if (!entries.isEmpty())
                                    address =
                                        entries.first().value(QStringLiteral("address")).toString();
                            }
                            done(address, errorOf(a));
                        });
         });
}

void NetworkManagerDBus::registerSecretAgent(const QString &identifier, Reply<> done)
{
    // NetworkManager ties the agent to the bus connection this call comes from, so the agent
    // object has to be exported on that same connection. The explicit uint matters: a plain 0
    // would be sent as a signed integer and not fit the method's signature.
    call(AgentManagerPath, AgentManagerInterface, QStringLiteral("RegisterWithCapabilities"),
         {identifier, QVariant::fromValue(uint(0))},
         [done = std::move(done)](const QDBusPendingCall &c) { done(errorOf(c)); });
}

void NetworkManagerDBus::unregisterSecretAgent()
{
    // Fire and forget: leaving the bus unregisters the agent anyway.
    m_bus.asyncCall(QDBusMessage::createMethodCall(Service, AgentManagerPath, AgentManagerInterface,
                                                   QStringLiteral("Unregister")));
}

void NetworkManagerDBus::onVpnStateChanged(uint state, uint reason, const QDBusMessage &message)
{
    // Only the NetworkManager that owns the name speaks for the tunnels.
    if (message.service() != m_owner)
        return;
    // The casts check no range: a number the enums do not name is passed on as it is, so receivers
    // need a default case.
    Q_EMIT vpnStateChanged(message.path(), VpnState(state), VpnStateReason(reason));
}

void NetworkManagerDBus::onActiveStateChanged(uint state, uint reason, const QDBusMessage &message)
{
    if (message.service() != m_owner)
        return;
    // NetworkManager sends this before the VPN's own state change, with the same reasons.
    Q_EMIT activeStateChanged(message.path(), ActiveState(state), VpnStateReason(reason));
}
