// Whether the machine is on a network, and when that changes: NetworkManager's global state
// where NetworkManager runs, else the kernel's link and route events (netlink) with the
// default routes as the measure.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

class NetworkWatcher : public QObject
{
    Q_OBJECT
public:
    enum class Source {
        None,           // neither could be watched: always reported online
        NetworkManager, // org.freedesktop.NetworkManager State
        Netlink,        // RTNLGRP_LINK and the route groups of the kernel
    };
    Q_ENUM(Source)

    // NetworkManager's states from 60 on (a default route) count as online.
    static constexpr uint ConnectedSite = 60;
    // Bursts of kernel events (a link coming up brings several) are read as one change.
    static constexpr int SettleMs = 500;

    explicit NetworkWatcher(const QDBusConnection &systemBus = QDBusConnection::systemBus(),
                            QObject *parent = nullptr);
    ~NetworkWatcher() override;

    Source source() const { return m_source; }
    bool isOnline() const { return m_online; }

    // Whether this network namespace has a default route (IPv4 or IPv6) on a link that is up.
    static bool hasDefaultRoute();

Q_SIGNALS:
    void onlineChanged(bool online);

private Q_SLOTS:
    void networkManagerStateChanged(uint state);

private:
    bool watchNetworkManager(const QDBusConnection &bus);
    bool watchNetlink();
    void readNetlink();
    void setOnline(bool online);

    Source m_source = Source::None;
    bool m_online = true;
    int m_netlink = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
};
