#include "Firewall/LeakProtection.h"

#include "Storage/UserDefaults.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

namespace {

const QString ModeKey = QStringLiteral("LeakProtection");
const QString AllowLanKey = QStringLiteral("LeakProtectionAllowLan");

} // namespace

LeakProtection::LeakProtection(QObject *parent) : QObject(parent), m_helper(this) {}

LeakProtection::Mode LeakProtection::mode()
{
    const QString stored = UserDefaults::value(ModeKey).toString();
    if (stored == QLatin1String("on"))
        return Mode::On;
    if (stored == QLatin1String("off"))
        return Mode::Off;
    return FirewallHelper::isInstalled() ? Mode::On : Mode::Off;
}

void LeakProtection::setMode(Mode mode)
{
    UserDefaults::setValue(ModeKey,
                           mode == Mode::On ? QStringLiteral("on") : QStringLiteral("off"));
}

bool LeakProtection::allowLan()
{
    return UserDefaults::value(AllowLanKey, true).toBool();
}

void LeakProtection::setAllowLan(bool allow)
{
    UserDefaults::setValue(AllowLanKey, allow);
}

QString LeakProtection::tunnelInterface()
{
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString &name :
         net.entryList({QStringLiteral("ipsec*")}, QDir::Dirs | QDir::System, QDir::Name))
        if (QFileInfo::exists(net.filePath(name + QStringLiteral("/tun_flags"))))
            return name;
    return QString();
}

void LeakProtection::setEngaged(bool engaged)
{
    if (engaged == m_engaged)
        return;
    m_engaged = engaged;
    Q_EMIT engagedChanged(engaged);
}

void LeakProtection::protect(const QString &server, std::function<void(const QString &)> done)
{
    if (mode() == Mode::Off) {
        done(QString());
        return;
    }
    const QHostAddress address(server);
    if (!address.isNull()) {
        engage({address.toString()}, std::move(done));
        return;
    }
    // A host name: the firewall takes addresses. Resolved now, while the way out is still
    // open (or through the tunnel that is still up).
    QPointer<LeakProtection> self(this);
    QHostInfo::lookupHost(server, this, [self, server, done](const QHostInfo &info) {
        if (!self)
            return;
        QStringList addresses;
        for (const QHostAddress &a : info.addresses())
            addresses << a.toString();
        if (addresses.isEmpty()) {
            done(QStringLiteral("the VPN server %1 has no address: %2")
                     .arg(server, info.errorString()));
            return;
        }
        self->engage(addresses, done);
    });
}

void LeakProtection::engage(const QStringList &addresses, std::function<void(const QString &)> done)
{
    QPointer<LeakProtection> self(this);
    auto finished = [self, addresses, done](const FirewallHelper::Error &e) {
        if (!self)
            return;
        self->m_available = e.kind != FirewallHelper::Error::Unavailable;
        // On by default where the helper is installed, but this bus cannot start it: the
        // connect goes ahead unprotected, as it would have without the helper. Switched on
        // by the user, no tunnel goes up without the firewall.
        if (e.kind == FirewallHelper::Error::Unavailable && !UserDefaults::contains(ModeKey)) {
            qWarning().noquote() << "leak protection is not available:" << e.message;
            done(QString());
            return;
        }
        if (e) {
            done(e.message);
            return;
        }
        self->m_state.enabled = true;
        self->m_state.servers = addresses;
        self->setEngaged(true);
        done(QString());
    };
    const bool lan = allowLan();
    const QString tunnel = tunnelInterface();
    // Held already with the same device and LAN choice: only the server moves, so the rules
    // that keep everything else shut never change during a rotation.
    if (m_engaged && m_state.tunnel == tunnel && m_state.allowLan == lan) {
        m_helper.updateServers(
            addresses, [self, addresses, tunnel, lan, finished](const FirewallHelper::Error &e) {
                if (self && e.kind == FirewallHelper::Error::NotEnabled) {
                    // Someone took the table away meanwhile: put it back whole.
                    self->m_engaged = false;
                    self->m_helper.enable(addresses, tunnel, lan, finished);
                    return;
                }
                finished(e);
            });
        return;
    }
    m_state.tunnel = tunnel;
    m_state.allowLan = lan;
    m_helper.enable(addresses, tunnel, lan, finished);
}

void LeakProtection::release(std::function<void(const QString &)> done)
{
    // Nothing of ours can be up: the helper is not asked (nor polkit bothered).
    if (!m_engaged && mode() == Mode::Off) {
        done(QString());
        return;
    }
    QPointer<LeakProtection> self(this);
    m_helper.disable([self, done](const FirewallHelper::Error &e) {
        if (!self)
            return;
        self->m_available = e.kind != FirewallHelper::Error::Unavailable;
        // Without a helper there is no table to take away.
        if (e && e.kind != FirewallHelper::Error::Unavailable) {
            done(e.message);
            return;
        }
        self->m_state = FirewallHelper::State();
        self->setEngaged(false);
        done(QString());
    });
}

void LeakProtection::refresh(std::function<void()> done)
{
    QPointer<LeakProtection> self(this);
    m_helper.state([self, done](const std::optional<FirewallHelper::State> &state,
                                const FirewallHelper::Error &e) {
        if (!self)
            return;
        self->m_available = e.kind != FirewallHelper::Error::Unavailable;
        if (state) {
            self->m_state = *state;
            self->setEngaged(state->enabled);
        }
        if (done)
            done();
    });
}
