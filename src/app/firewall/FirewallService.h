// The firewall helper's D-Bus object, the one part of the client that runs as root. Each call
// is authorised first, on its own and while other calls go on: only authorised work enters
// the queue, whose changes run one after another so two callers never interleave them.
// Arguments are checked, and only then is nft run.
#pragma once

#include "FirewallRequest.h"
#include "PolkitAuthority.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FirewallService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvaneip.Firewall1")
public:
    static constexpr char ServiceName[] = "org.orvaneip.Firewall1";
    static constexpr char ObjectPath[] = "/org/orvaneip/Firewall1";
    // The helper ends after this long without a call; the table stays in the kernel.
    static constexpr int IdleExitMs = 60000;
    // Calls of one bus connection that may wait for their answer at once; a client needs two
    // or three, more are refused at once instead of piling up.
    static constexpr int MaximumPendingPerSender = 8;

    explicit FirewallService(const QDBusConnection &bus, QObject *parent = nullptr);

public Q_SLOTS:
    // Puts the table in place (or replaces it): IKE to servers, TCP to the service's endpoints,
    // the tunnel interface (empty for the kernel's IPsec policies), the local network when
    // allowLan.
    void Enable(const QStringList &servers, const QList<FirewallEndpoint> &services,
                const QString &tunnel, bool allowLan);
    // Moves what is let out (the next line of a rotation beside the current one, the
    // service's addresses as they resolve now) without a gap.
    void UpdateAllowed(const QStringList &servers, const QList<FirewallEndpoint> &services);
    // Takes the table away: traffic flows as without us.
    void Disable();
    // enabled (b), servers (as), services (a(sq)), tunnel (s), allowLan (b), droppedPackets (t).
    QVariantMap State();

Q_SIGNALS:
    void idle();

private:
    enum class Change {
        Enable,  // puts the table up or replaces it
        Update,  // moves the servers of a table that is up
        Disable, // takes the table away
        Read,    // only reads it
    };
    using Finished = std::function<void()>;
    using Work = std::function<void(const QDBusMessage &call, uint uid, Finished finished)>;
    struct Call
    {
        QDBusMessage message;
        Change change = Change::Read;
        Work work;
        uint uid = 0;
        quint64 checkId = 0;         // the polkit check under way, 0 when none
        quint64 ownerGeneration = 0; // the owner it was authorised against
    };
    using CallPtr = std::shared_ptr<Call>;

    // Takes the current D-Bus call in: refused at once, or authorised and then queued.
    void admit(Change change, Work work);
    // The caller's user is known: decide, asking polkit when the rules need it.
    void authorise(const CallPtr &call);
    void enqueue(const CallPtr &call);
    void next();
    // The call has its answer (or its caller is gone): it no longer counts for its sender.
    void release(const CallPtr &call);
    void callerLeft(const QString &sender);
    void setOwner(std::optional<uint> owner);
    void readOwner();
    void updateIdle();
    void replyError(const QDBusMessage &call, const char *name, const QString &text);
    // Refuses lists longer than any request may hold, at once.
    bool refuseOversized(const QStringList &servers, const QList<FirewallEndpoint> &services);

    QDBusConnection m_bus;
    PolkitAuthority m_polkit;
    QDBusServiceWatcher m_callers;
    QHash<QString, std::vector<CallPtr>> m_pending; // by sender, until answered
    std::vector<CallPtr> m_awaitingOwner;           // to be authorised once the table is read
    std::deque<CallPtr> m_queue;
    bool m_busy = false;
    // The user who put the table up, when it is up and says so.
    std::optional<uint> m_owner;
    bool m_ownerKnown = false;
    quint64 m_ownerGeneration = 0;
    QTimer m_idle;
};
