// Leak protection: while it is on, nothing leaves the machine outside the tunnel, from the
// first connect until the user disconnects, through every reconnect of the cycle and after a
// drop; only IKE to the lines in use and TCP to the service's own endpoints get past it. The
// firewall itself is held by the privileged helper, so it outlives this process; this object
// carries the user's choice and tells the helper what to allow. It fails closed: switched on
// and the helper out of reach, it says so and nothing connects.
#pragma once

#include "Firewall/FirewallHelper.h"
#include "Firewall/ServiceAllowance.h"

#include <QObject>

class LeakProtection : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Off, // traffic flows as the system routes it
        On,  // held from the first connect until the user disconnects
    };
    Q_ENUM(Mode)

    // Why the table could not be put up or moved.
    enum class Failure {
        None,
        Unavailable,   // the helper cannot be reached (no system bus, not installed, not started)
        NotAuthorized, // polkit refused the user
        Invalid,       // a server had no usable address
        Failed,        // nft or the bus failed
    };
    Q_ENUM(Failure)

    struct Result
    {
        Failure failure = Failure::None;
        QString detail; // the helper's or the resolver's words, for a log or a command line
        explicit operator bool() const { return failure != Failure::None; }
    };
    using Done = std::function<void(const Result &result)>;

    // Whether to ask the name service for the service's addresses now (the way out is open, or
    // the tunnel carries the lookup), or to keep those of the last time (blocked: a lookup
    // could not get out, and would leak the name if it did).
    enum class ServiceLookup { Now, Kept };

    // The user's choice; without one, on where the helper is installed.
    static Mode mode();
    // Keeps the choice; false, with error naming the file, when it cannot be written.
    static bool setMode(Mode mode, QString *error = nullptr);
    // Whether the user chose, or the mode is the default of this machine.
    static bool modeChosen();
    // Whether the local network (printers, shares, the router) stays reachable; on by default.
    static bool allowLan();
    static bool setAllowLan(bool allow, QString *error = nullptr);
    // The device of charon's userspace ESP (kernel-libipsec's "ipsecN" TUN device), or empty
    // when the kernel's IPsec carries the tunnel.
    static QString tunnelInterface();

    explicit LeakProtection(QObject *parent = nullptr);

    // Before a connect or a change of line: when the mode is on, the table goes up, or moves,
    // to let out IKE to servers (addresses or host names; a rotation names the line in use and
    // the next) and TCP to the service's endpoints. Off, nothing is asked.
    void protect(const QStringList &servers, ServiceLookup lookup, Done done);
    // The user's disconnect: the table goes away (also when the mode was switched off since).
    void release(Done done);
    // Asks the helper whether the table is up (a crash or kill may have left it).
    void refresh(std::function<void()> done = {});

    // The table is up: traffic outside the tunnel is blocked.
    bool engaged() const { return m_engaged; }
    const FirewallHelper::State &state() const { return m_state; }
    // The helper could be asked when it was last asked (it is installed and the bus answered).
    bool available() const { return m_available; }
    ServiceAllowance &serviceAllowance() { return m_service; }

Q_SIGNALS:
    void engagedChanged(bool engaged);
    // The helper was found out of reach, or reachable again.
    void availableChanged(bool available);

private:
    void resolveServers(const QStringList &servers, std::function<void(QStringList, Result)> next);
    void engage(const QStringList &addresses, Done done);
    void setEngaged(bool engaged);
    void noteAnswer(const FirewallHelper::Error &error);

    FirewallHelper m_helper;
    ServiceAllowance m_service;
    FirewallHelper::State m_state;
    bool m_engaged = false;
    bool m_available = true;
};
