/*
 * Identifies callers through the bus and has polkit decide on actions, without blocking the event
 * loop. A check gets a fresh id, and the table entry under that id holds its callback, reply
 * watcher and timer. Reply, timeout, cancellation and destruction compete to remove the entry;
 * whichever comes later finds nothing under the id and does nothing. A callback is moved out of
 * its entry and run after the entry is gone, so it may itself start or cancel checks.
 */
#include "PolkitAuthority.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace {

// polkit's subject: a kind and its details, (sa{sv}) on the wire.
struct PolkitSubject
{
    QString kind;
    QVariantMap details;
};

// Writes the members in the order the reading operator takes them back; that order is the wire
// signature, so the two must change together.
QDBusArgument &operator<<(QDBusArgument &a, const PolkitSubject &s)
{
    a.beginStructure();
    a << s.kind << s.details;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, PolkitSubject &s)
{
    a.beginStructure();
    a >> s.kind >> s.details;
    a.endStructure();
    return a;
}

using StringMap = QMap<QString, QString>;

// Lets the user answer an authentication dialog when the policy asks for one.
constexpr uint AllowUserInteraction = 1;

QDBusMessage authorityCall(const char *method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                          QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                          QStringLiteral("org.freedesktop.PolicyKit1.Authority"),
                                          QLatin1String(method));
}

// The id polkit knows a check by, unique within this helper's run.
QString cancellationId(quint64 id)
{
    return QStringLiteral("orvaneip-firewall-%1").arg(id);
}

} // namespace

Q_DECLARE_METATYPE(PolkitSubject)

PolkitAuthority::PolkitAuthority(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Has to happen before check() puts these types into a message: Qt cannot marshal a type it
    // does not know on the bus.
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<StringMap>();
}

PolkitAuthority::~PolkitAuthority()
{
    // Each pass removes one entry, so the loop ends. The callbacks are dropped without being run,
    // while polkit is told to give up the checks.
    while (!m_pending.isEmpty())
        forget(m_pending.begin().key(), true);
}

void PolkitAuthority::callerUid(const QString &sender, UidDone done)
{
    QDBusMessage uid = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    uid << sender;
    // This lookup has no id and cannot be cancelled; the call's own timeout of 10 s bounds it, and
    // expiry arrives as an error reply.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(uid, PlainTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            done(std::nullopt, QStringLiteral("the caller's user is not known to the bus: %1")
                                   .arg(reply.error().message()));
        else
            done(reply.value(), QString());
    });
}

quint64 PolkitAuthority::check(const QString &sender, const char *action, bool interactive,
                               Done done)
{
    // Counting before use makes the first id 1, which leaves 0 free to mean that no check is under
    // way, as FirewallService's Call does.
    const quint64 id = ++m_next;
    QDBusMessage call = authorityCall("CheckAuthorization");
    const PolkitSubject subject{QStringLiteral("system-bus-name"),
                                {{QStringLiteral("name"), sender}}};
    call << QVariant::fromValue(subject) << QString::fromLatin1(action)
         << QVariant::fromValue(StringMap()) << (interactive ? AllowUserInteraction : 0u)
         << cancellationId(id);
    const int timeoutMs = interactive ? InteractiveTimeoutMs : PlainTimeoutMs;

    // The reference stays valid because nothing adds to or removes from the table before this
    // method returns.
    Pending &pending = m_pending[id];
    pending.done = std::move(done);
    // Our own bound rather than the bus's, so that polkit hears that we gave up.
    pending.timer = new QTimer(this);
    pending.timer->setSingleShot(true);
    connect(pending.timer, &QTimer::timeout, this, [this, id, timeoutMs] {
        const auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        const Done done = std::move(it->done);
        forget(id, true);
        done(false, QStringLiteral("no answer from polkit within %1 s").arg(timeoutMs / 1000));
    });
    // The bus waits 5 s longer than our timer, 65 s against 60 or 15 s against 10, so the timer
    // normally fires first and polkit is sent a cancellation.
    pending.watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs + 5000), this);
    const QString actionName = QLatin1String(action);
    connect(pending.watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id, actionName](QDBusPendingCallWatcher *w) {
                // An error or an empty reply counts as a refusal: without an explicit yes the
                // action is not allowed.
                const QDBusMessage reply = w->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    finish(id, false,
                           QStringLiteral("polkit did not answer: %1").arg(w->error().message()));
                    return;
                }
                // The answer is one structure, read by hand in its wire order. The challenge flag
                // and the details are read to get through it; the decision rests on the first
                // value alone.
                const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
                bool authorized = false;
                bool challenge = false;
                StringMap details;
                result.beginStructure();
                result >> authorized >> challenge >> details;
                result.endStructure();
                finish(id, authorized,
                       authorized ? QString()
                                  : QStringLiteral("polkit refused the action %1").arg(actionName));
            });
    pending.timer->start(timeoutMs);
    return id;
}

void PolkitAuthority::cancel(quint64 id)
{
    // An id that was answered already, or was never given out, finds no entry, so no message goes
    // to polkit.
    forget(id, true);
}

void PolkitAuthority::finish(quint64 id, bool allowed, const QString &why)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const Done done = std::move(it->done);
    // The call has ended by itself, so there is nothing left for polkit to cancel.
    forget(id, false);
    done(allowed, why);
}

void PolkitAuthority::forget(quint64 id, bool tellPolkit)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // This can run inside a signal of the watcher or the timer, so both are deleted later from the
    // event loop.
    it->watcher->deleteLater();
    it->timer->deleteLater();
    m_pending.erase(it);
    if (tellPolkit) {
        QDBusMessage call = authorityCall("CancelCheckAuthorization");
        call << cancellationId(id);
        m_bus.asyncCall(call, PlainTimeoutMs);
    }
}
