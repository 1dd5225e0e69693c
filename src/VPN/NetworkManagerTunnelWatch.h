// Watches the kernel's view of a VPN tunnel that NetworkManager reports as up: the links that
// carry its virtual address and the routes that send traffic from it. When strongSwan's plugin
// loses its server it removes both and retries, while NetworkManager still says "activated";
// this is how that loss is seen (over rtnetlink, no polling).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

class NetworkManagerTunnelWatch : public QObject
{
    Q_OBJECT
public:
    // What the kernel holds of a tunnel now.
    struct Snapshot
    {
        int links = 0;      // links that carry the virtual address
        int routes = 0;     // routes outside the local table whose source is that address
        bool valid = false; // false when the kernel could not be asked
    };

    explicit NetworkManagerTunnelWatch(QObject *parent = nullptr);
    ~NetworkManagerTunnelWatch() override;

    // Starts watching the tunnel with this virtual address; answers what is there now. A watch
    // of another address ends.
    Snapshot watch(const QHostAddress &address);
    void stop();
    bool isWatching() const { return !m_address.isNull(); }

    // Reads the kernel's addresses and routes for address.
    static Snapshot snapshot(const QHostAddress &address);

Q_SIGNALS:
    // The virtual address or its routes went away after they were seen.
    void lost();

private:
    void onNetlinkReadable();
    void check();

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle; // changes come in bursts: look once they are over
    QHostAddress m_address;
    Snapshot m_peak;
};
