/*
 * Puts up, moves and takes away the firewall table that blocks traffic outside the tunnel. A
 * connect goes through protect, which renews or keeps the service's addresses, then
 * resolveServers, which turns server names into addresses, then engage, which hands both lists to
 * the helper. m_state and m_engaged hold the last known state of the table; engage compares them
 * with the new request to choose between a full enable and a smaller update. Callbacks given to
 * the helper hold a QPointer, so an answer that comes after this object is gone is dropped and
 * done never runs.
 */
#include "Firewall/LeakProtection.h"

#include "Storage/Settings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

#include <memory>

namespace {

// Translates the helper's error kinds for callers of this class. NotEnabled has no counterpart in
// Failure, so it is reported as Failed with the helper's message.
LeakProtection::Result resultOf(const FirewallHelper::Error &e)
{
    using F = LeakProtection::Failure;
    switch (e.kind) {
    case FirewallHelper::Error::None:
        return {};
    case FirewallHelper::Error::Unavailable:
        return {F::Unavailable, e.message};
    case FirewallHelper::Error::NotAuthorized:
        return {F::NotAuthorized, e.message};
    case FirewallHelper::Error::Invalid:
        return {F::Invalid, e.message};
    case FirewallHelper::Error::NotEnabled:
    case FirewallHelper::Error::Failed:
        break;
    }
    return {F::Failed, e.message};
}

} // namespace

LeakProtection::LeakProtection(QObject *parent) : QObject(parent), m_helper(this), m_service(this)
{}

LeakProtection::Mode LeakProtection::mode()
{
    const QString stored = Settings::text(Settings::LeakProtection);
    if (stored == QLatin1String("on"))
        return Mode::On;
    if (stored == QLatin1String("off"))
        return Mode::Off;
    // Reached when nothing is stored and also when the stored text is neither "on" nor "off", so
    // an unknown value acts like no choice at all.
    return FirewallHelper::isInstalled() ? Mode::On : Mode::Off;
}

bool LeakProtection::modeChosen()
{
    return Settings::contains(Settings::LeakProtection);
}

bool LeakProtection::setMode(Mode mode, QString *error)
{
    return Settings::setValue(Settings::LeakProtection,
                              mode == Mode::On ? QStringLiteral("on") : QStringLiteral("off"),
                              error);
}

bool LeakProtection::allowLan()
{
    return Settings::isOn(Settings::LeakProtectionAllowLan);
}

bool LeakProtection::setAllowLan(bool allow, QString *error)
{
    return Settings::setValue(Settings::LeakProtectionAllowLan, allow, error);
}

QString LeakProtection::tunnelInterface()
{
    const QDir net(QStringLiteral("/sys/class/net"));
    // Sorted by name, so with several matches the same one is picked each time: ipsec0 before
    // ipsec1. The tun_flags attribute exists only for TUN/TAP devices, which rules out another
    // kind of interface that happens to be called ipsecN.
    for (const QString &name :
         net.entryList({QStringLiteral("ipsec*")}, QDir::Dirs | QDir::System, QDir::Name))
        if (QFileInfo::exists(net.filePath(name + QStringLiteral("/tun_flags"))))
            return name;
    return QString();
}

void LeakProtection::setEngaged(bool engaged)
{
    // Repeated answers with the same state neither touch the pins nor emit, so refresh may be
    // called often.
    if (engaged == m_engaged)
        return;
    m_engaged = engaged;
    // While the table holds, the service's names are not looked up outside the tunnel.
    m_service.setPinned(engaged);
    Q_EMIT engagedChanged(engaged);
}

void LeakProtection::noteAnswer(const FirewallHelper::Error &error)
{
    // Any answer other than Unavailable, a refusal by polkit included, proves that the helper was
    // reached.
    const bool available = error.kind != FirewallHelper::Error::Unavailable;
    if (available == m_available)
        return;
    m_available = available;
    Q_EMIT availableChanged(available);
}

void LeakProtection::protect(const QStringList &servers, ServiceLookup lookup, Done done)
{
    // With the mode off, done runs before protect returns; on the other paths it runs later, from
    // the event loop.
    if (mode() == Mode::Off) {
        done({});
        return;
    }
    QPointer<LeakProtection> self(this);
    auto withService = [self, servers, done] {
        if (!self)
            return;
        self->resolveServers(servers,
                             [self, done](const QStringList &addresses, const Result &result) {
                                 if (!self)
                                     return;
                                 // A Result converts to true when it holds a failure, so this
                                 // branch stops before the firewall is touched.
                                 if (result) {
                                     done(result);
                                     return;
                                 }
                                 self->engage(addresses, done);
                             });
    };
    // Both branches run withService from the event loop. With Kept, m_service still holds the
    // endpoints of its last resolution or those read from the settings.
    if (lookup == ServiceLookup::Now)
        m_service.resolve(withService);
    else
        QMetaObject::invokeMethod(this, withService, Qt::QueuedConnection);
}

void LeakProtection::resolveServers(const QStringList &servers,
                                    std::function<void(QStringList, Result)> next)
{
    // The firewall takes addresses. A name is resolved now, while the way out is still open
    // (or through the tunnel that is up).
    auto addresses = std::make_shared<QStringList>();
    auto failure = std::make_shared<Result>();
    // Counts the servers still unanswered. For one literal address and one host name it starts at
    // 2; the literal brings it to 1 and the lookup to 0, which calls next once with everything
    // collected.
    auto left = std::make_shared<int>(int(servers.size()));
    auto finished = [addresses, failure, left, next] {
        if (--*left == 0)
            next(*addresses, *failure);
    };
    // No server would ever count down to zero, so next has to be called separately here.
    if (servers.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [next] { next({}, {}); }, Qt::QueuedConnection);
        return;
    }
    for (const QString &server : servers) {
        const QHostAddress address(server);
        if (!address.isNull()) {
            *addresses << address.toString();
            // Queued, so that next never runs inside resolveServers, even if every server is a
            // literal address.
            QMetaObject::invokeMethod(this, finished, Qt::QueuedConnection);
            continue;
        }
        QHostInfo::lookupHost(
            server, this, [server, addresses, failure, finished](const QHostInfo &info) {
                for (const QHostAddress &a : info.addresses())
                    *addresses << a.toString();
                // One name without an address fails the whole request, even if the others
                // resolved. With several such names, the message of the last one to answer is
                // kept.
                if (info.addresses().isEmpty())
                    *failure = {Failure::Invalid, QStringLiteral("the VPN server %1 has no "
                                                                 "address: %2")
                                                      .arg(server, info.errorString())};
                finished();
            });
    }
}

void LeakProtection::engage(const QStringList &addresses, Done done)
{
    QPointer<LeakProtection> self(this);
    const QList<FirewallHelper::Endpoint> services = m_service.endpoints();
    auto finished = [self, addresses, services, done](const FirewallHelper::Error &e) {
        if (!self)
            return;
        self->noteAnswer(e);
        // No tunnel goes up without the firewall that was asked for: an unreachable helper
        // is a refusal like any other, also when the mode is only this machine's default.
        if (e) {
            done(resultOf(e));
            return;
        }
        // Recorded only once the helper has accepted the change, and before setEngaged, so that
        // slots of engagedChanged already read the new lists from state().
        self->m_state.enabled = true;
        self->m_state.servers = addresses;
        self->m_state.services = services;
        self->setEngaged(true);
        done({});
    };
    const bool lan = allowLan();
    const QString tunnel = tunnelInterface();
    // Held already with the same device and LAN choice: only what is let out moves, so the
    // rules that keep everything else shut never change during a rotation.
    if (m_engaged && m_state.tunnel == tunnel && m_state.allowLan == lan) {
        // The device and the LAN choice are not passed here, which is why a change in either takes
        // the full enable below.
        m_helper.updateAllowed(
            addresses, services,
            [self, addresses, services, tunnel, lan, finished](const FirewallHelper::Error &e) {
                if (self && e.kind == FirewallHelper::Error::NotEnabled) {
                    // Someone took the table away meanwhile: put it back whole.
                    self->m_engaged = false;
                    // The same finished handler goes along, so done still runs once, with the
                    // outcome of this second call.
                    self->m_helper.enable(addresses, services, tunnel, lan, finished);
                    return;
                }
                finished(e);
            });
        return;
    }
    m_state.tunnel = tunnel;
    m_state.allowLan = lan;
    m_helper.enable(addresses, services, tunnel, lan, finished);
}

void LeakProtection::release(Done done)
{
    // Nothing of ours can be up: the helper is not asked (nor polkit bothered).
    if (!m_engaged && mode() == Mode::Off) {
        QMetaObject::invokeMethod(
            this, [done] { done({}); }, Qt::QueuedConnection);
        return;
    }
    QPointer<LeakProtection> self(this);
    m_helper.disable([self, done](const FirewallHelper::Error &e) {
        if (!self)
            return;
        self->noteAnswer(e);
        // Without a helper there is no table to take away.
        if (e && e.kind != FirewallHelper::Error::Unavailable) {
            done(resultOf(e));
            return;
        }
        self->m_state = FirewallHelper::State();
        self->setEngaged(false);
        done({});
    });
}

void LeakProtection::refresh(std::function<void()> done)
{
    QPointer<LeakProtection> self(this);
    m_helper.state([self, done](const std::optional<FirewallHelper::State> &state,
                                const FirewallHelper::Error &e) {
        if (!self)
            return;
        self->noteAnswer(e);
        // Without a state in the answer the last known one stays, so a failed query does not make
        // a held table look released. done runs in either case and gets no error; callers read
        // engaged() and available().
        if (state) {
            self->m_state = *state;
            self->setEngaged(state->enabled);
        }
        if (done)
            done();
    });
}
