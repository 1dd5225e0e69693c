// The firewall helper's D-Bus object, the one part of the client that runs as root. Each call
// is authorised by polkit, its arguments are checked, and only then is nft run; calls are
// served one after another so two callers never interleave their changes.
#pragma once

#include "FirewallRequest.h"
#include "PolkitAuthority.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <functional>

class FirewallService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvaneip.Firewall1")
public:
    static constexpr char ServiceName[] = "org.orvaneip.Firewall1";
    static constexpr char ObjectPath[] = "/org/orvaneip/Firewall1";
    // The helper ends after this long without a call; the table stays in the kernel.
    static constexpr int IdleExitMs = 60000;

    explicit FirewallService(const QDBusConnection &bus, QObject *parent = nullptr);

public Q_SLOTS:
    // Puts the table in place (or replaces it): IKE to servers, the tunnel interface (empty
    // for the kernel's IPsec policies), the local network when allowLan.
    void Enable(const QStringList &servers, const QString &tunnel, bool allowLan);
    // Moves the allowed IKE servers (the next line of a rotation) without a gap.
    void UpdateServers(const QStringList &servers);
    // Takes the table away: traffic flows as without us.
    void Disable();
    // enabled (b), servers (as), tunnel (s), allowLan (b), droppedPackets (t).
    QVariantMap State();

Q_SIGNALS:
    void idle();

private:
    using Step = std::function<void(std::function<void()> finished)>;
    // Authorises the current call, then runs work with its message; replies on refusal.
    void serve(std::function<void(const QDBusMessage &call, std::function<void()> finished)> work);
    void next();
    void replyError(const QDBusMessage &call, const char *name, const QString &text);

    QDBusConnection m_bus;
    PolkitAuthority m_polkit;
    std::deque<Step> m_queue;
    bool m_busy = false;
    QTimer m_idle;
};
