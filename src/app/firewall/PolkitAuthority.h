// Asks polkit whether the sender of a D-Bus call may take an action of ours. The sender is
// named by its bus name, so polkit itself finds the process, its user and its session. Every
// check is asynchronous and bounded, and can be cancelled: polkit then closes the
// authentication dialog it may have opened.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QTimer;

class PolkitAuthority : public QObject
{
    Q_OBJECT
public:
    // Turning protection on, and changing or turning off what the same user put up.
    static constexpr char EnableAction[] = "org.orvaneip.firewall.enable";
    // Changing or turning off the protection another user put up.
    static constexpr char OverrideAction[] = "org.orvaneip.firewall.override";
    // How long an authentication dialog may be up before the check is given up.
    static constexpr int InteractiveTimeoutMs = 60000;
    // How long polkit may take to answer a check that shows no dialog.
    static constexpr int PlainTimeoutMs = 10000;

    using Done = std::function<void(bool allowed, const QString &why)>;
    using UidDone = std::function<void(std::optional<uint> uid, const QString &why)>;

    explicit PolkitAuthority(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PolkitAuthority() override;

    // The user of a bus name, as the bus knows it.
    void callerUid(const QString &sender, UidDone done);
    // Starts a check of action for sender; done is called once, unless cancel() comes first.
    // interactive lets polkit ask the user to authenticate. Returns the check's id.
    quint64 check(const QString &sender, const char *action, bool interactive, Done done);
    // Gives the check up and tells polkit; its done is never called.
    void cancel(quint64 id);

private:
    struct Pending
    {
        QDBusPendingCallWatcher *watcher = nullptr;
        QTimer *timer = nullptr;
        Done done;
    };
    void finish(quint64 id, bool allowed, const QString &why);
    void forget(quint64 id, bool tellPolkit);

    QDBusConnection m_bus;
    QHash<quint64, Pending> m_pending;
    quint64 m_next = 0;
};
