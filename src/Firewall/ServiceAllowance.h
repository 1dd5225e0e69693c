// The service's endpoints that leak protection lets out while no tunnel carries traffic: the
// API's and the address lookup's host and port, so that a connect, a rotation and a reconnect
// after a drop can still ask the service. Host names are resolved while a lookup may still be
// made (before the table goes up, or through the tunnel) and pinned in the HTTP session while
// the table holds, so no name lookup leaves the machine outside the tunnel.
#pragma once

#include "Firewall/FirewallHelper.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class ServiceAllowance : public QObject
{
    Q_OBJECT
public:
    // Starts with the addresses resolved last, by this process or an earlier one: a new
    // process that finds the table holding cannot look them up.
    explicit ServiceAllowance(QObject *parent = nullptr);

    // The addresses the client asks the service at: the API's operations and the lookup.
    static QList<QUrl> serviceUrls();

    // Resolves the hosts of serviceUrls() now; a host that does not resolve keeps the addresses
    // it had. done runs once every host has answered.
    void resolve(std::function<void()> done);
    // The endpoints of the last resolution.
    QList<FirewallHelper::Endpoint> endpoints() const;
    // Pins each host name to its first address in the shared HTTP session (or lets go of every
    // pin).
    void setPinned(bool pinned);

private:
    void store() const;

    struct Host
    {
        QList<QHostAddress> addresses;
        QList<quint16> ports;
    };
    QHash<QString, Host> m_hosts; // by host name (lower case) or address text
    bool m_pinned = false;
};
