// Leak protection: while it is on, nothing leaves the machine outside the tunnel, from the
// first connect until the user disconnects, through every reconnect of the cycle and after a
// drop. The firewall itself is held by the privileged helper, so it outlives this process;
// this object carries the user's choice and tells the helper what to allow.
#pragma once

#include "Firewall/FirewallHelper.h"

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

    // The user's choice; without one, on where the helper is installed.
    static Mode mode();
    static void setMode(Mode mode);
    // Whether the local network (printers, shares, the router) stays reachable; on by default.
    static bool allowLan();
    static void setAllowLan(bool allow);
    // The device of charon's userspace ESP (kernel-libipsec's "ipsecN" TUN device), or empty
    // when the kernel's IPsec carries the tunnel.
    static QString tunnelInterface();

    explicit LeakProtection(QObject *parent = nullptr);

    // Before a connect to server (an address or a host name): when the mode is on, the table
    // goes up or its allowed server moves to this one. done gets an empty text on success.
    void protect(const QString &server, std::function<void(const QString &error)> done);
    // The user's disconnect: the table goes away (also when the mode was switched off since).
    void release(std::function<void(const QString &error)> done);
    // Asks the helper whether the table is up (a crash or kill may have left it).
    void refresh(std::function<void()> done = {});

    // The table is up: traffic outside the tunnel is blocked.
    bool engaged() const { return m_engaged; }
    const FirewallHelper::State &state() const { return m_state; }
    // The helper could be asked (it is installed and the bus answered).
    bool available() const { return m_available; }

Q_SIGNALS:
    void engagedChanged(bool engaged);

private:
    void engage(const QStringList &addresses, std::function<void(const QString &)> done);
    void setEngaged(bool engaged);

    FirewallHelper m_helper;
    FirewallHelper::State m_state;
    bool m_engaged = false;
    bool m_available = false;
};
