// The calls and signals of NetworkManager on the system bus that the VPN backend uses, with the
// D-Bus wire types kept in here: callers get typed values, typed errors and Qt signals.
#pragma once

#include "VPN/NetworkManagerTypes.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;

// What went wrong with a call to NetworkManager.
struct NetworkManagerError
{
    enum Kind {
        None,             // the call succeeded
        NotRunning,       // nobody owns NetworkManager's name on the system bus
        NotFound,         // the object or profile asked for does not exist
        NoBaseConnection, // a VPN cannot start: no network connection is active under it
        Refused,          // NetworkManager answered with an error (permission, validation, plugin)
    };
    Kind kind = None;
    QString name;    // the D-Bus error name
    QString message; // NetworkManager's own words

    explicit operator bool() const { return kind != None; }
};

class NetworkManagerDBus : public QObject
{
    Q_OBJECT
public:
    template <typename... T>
    using Reply = std::function<void(const T &..., const NetworkManagerError &error)>;

    explicit NetworkManagerDBus(const QDBusConnection &bus, QObject *parent = nullptr);
    ~NetworkManagerDBus() override;

    // Makes the wire types known to QtDBus; called by the constructor, safe to call again.
    static void registerTypes();
    // Whether NetworkManager owns its name on the system bus (a short blocking query).
    static bool isRunning(const QDBusConnection &bus);

    QDBusConnection bus() const { return m_bus; }
    // The unique bus name of the running NetworkManager; empty when not known to be running.
    QString managerOwner() const { return m_owner; }

    // Every reply below arrives later on this object's thread, and never after its end.
    void connectionByUuid(const QString &uuid, Reply<QString> done);
    void connectionSettings(const QString &connectionPath,
                            Reply<NetworkManager::ConnectionSettings> done);
    void addConnection(const NetworkManager::ConnectionSettings &settings, Reply<QString> done);
    // Replaces the whole stored profile.
    void updateConnection(const QString &connectionPath,
                          const NetworkManager::ConnectionSettings &settings, Reply<> done);
    void deleteConnection(const QString &connectionPath, Reply<> done);
    // Starts a profile; answers the path of its active connection.
    void activateConnection(const QString &connectionPath, Reply<QString> done);
    void deactivateConnection(const QString &activePath, Reply<> done);
    void activeConnections(Reply<QStringList> done);

    struct ActiveConnectionInfo
    {
        QString connectionPath; // the profile it was started from
        NetworkManager::ActiveState state = NetworkManager::ActiveState::Unknown;
        NetworkManager::VpnState vpnState = NetworkManager::VpnState::Unknown; // Unknown: not a VPN
    };
    void activeConnection(const QString &activePath, Reply<ActiveConnectionInfo> done);
    // The first IPv4 address NetworkManager applied for an active connection (a VPN's: its
    // virtual address); empty when it has none yet.
    void activeConnectionAddress(const QString &activePath, Reply<QString> done);

    void registerSecretAgent(const QString &identifier, Reply<> done);
    void unregisterSecretAgent();

Q_SIGNALS:
    void managerAppeared();
    void managerVanished();
    void vpnStateChanged(const QString &activePath, NetworkManager::VpnState state,
                         NetworkManager::VpnStateReason reason);
    void activeStateChanged(const QString &activePath, NetworkManager::ActiveState state,
                            NetworkManager::VpnStateReason reason);

private Q_SLOTS:
    void onVpnStateChanged(uint state, uint reason, const QDBusMessage &message);
    void onActiveStateChanged(uint state, uint reason, const QDBusMessage &message);

private:
    static NetworkManagerError errorOf(const QDBusPendingCall &call);
    // Calls method on NetworkManager and hands the finished call to done.
    void call(const QString &path, const QString &interface, const QString &method,
              const QList<QVariant> &arguments, std::function<void(const QDBusPendingCall &)> done);
    void lookUpOwner();
    void setOwner(const QString &owner);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    QString m_owner;
};
