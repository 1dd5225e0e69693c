// The client's side of the privileged firewall helper (orvaneip-firewall) on the system bus:
// typed, asynchronous calls, and the helper's refusals as typed errors.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FirewallHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr char ServiceName[] = "org.orvaneip.Firewall1";
    static constexpr char ObjectPath[] = "/org/orvaneip/Firewall1";
    static constexpr char Interface[] = "org.orvaneip.Firewall1";
    // Long enough for an authentication dialog of polkit.
    static constexpr int CallTimeoutMs = 130000;

    struct Error
    {
        enum Kind {
            None,
            Unavailable,   // no system bus, or no helper installed on it
            NotAuthorized, // polkit said no
            Invalid,       // the helper refused an argument
            NotEnabled,    // the table is not there (an update without enable)
            Failed,        // nft or the bus failed
        };
        Kind kind = None;
        QString message;
        explicit operator bool() const { return kind != None; }
    };

    // A TCP endpoint of the service let out past the table: (sq) on the bus.
    struct Endpoint
    {
        QString address;
        quint16 port = 0;
        bool operator==(const Endpoint &o) const { return address == o.address && port == o.port; }
    };

    struct State
    {
        bool enabled = false;
        QStringList servers;
        QList<Endpoint> services;
        QString tunnel;
        bool allowLan = false;
        quint64 droppedPackets = 0;
    };

    using Done = std::function<void(const Error &error)>;

    explicit FirewallHelper(QObject *parent = nullptr);

    // Whether the helper's activation file is installed on this machine.
    static bool isInstalled();

    // Puts the table up: only the tunnel, IKE to servers, TCP to the service's endpoints (and
    // the LAN when allowLan) get out.
    void enable(const QStringList &servers, const QList<Endpoint> &services, const QString &tunnel,
                bool allowLan, Done done);
    // Moves what is let out, in one step.
    void updateAllowed(const QStringList &servers, const QList<Endpoint> &services, Done done);
    void disable(Done done);
    void state(std::function<void(const std::optional<State> &state, const Error &error)> done);

    // The helper's State reply, a{sv}: what is missing or of another type reads as off or
    // empty, never as more than the helper said.
    static State stateFrom(const QVariant &reply);

private:
    void call(const QString &method, const QVariantList &arguments,
              std::function<void(const QVariantList &reply, const Error &error)> done);
};

Q_DECLARE_METATYPE(FirewallHelper::Endpoint)
QDBusArgument &operator<<(QDBusArgument &argument, const FirewallHelper::Endpoint &endpoint);
const QDBusArgument &operator>>(const QDBusArgument &argument, FirewallHelper::Endpoint &endpoint);
