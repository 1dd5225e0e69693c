#include "VPN/StrongSwanBackend.h"

#include "Platform/ServiceSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace {

constexpr auto DefaultSocket = "/var/run/charon.vici";
// Secrets are loaded under fixed ids so each start replaces the previous ones.
const QByteArray EapSecretId = QByteArrayLiteral("orvaneip-eap");
const QByteArray SharedSecretId = QByteArrayLiteral("orvaneip-psk");
// A stop that charon never confirms is checked against its SA list after this long.
constexpr int StopWatchMs = 10000;

bool succeeded(const ViciMessage &response, const QString &error)
{
    return error.isEmpty() && response.value("success") == "yes";
}

// A transport error speaks for itself; charon's refusal is put after what was refused.
QString failureText(const QString &what, const ViciMessage &response, const QString &error)
{
    if (!error.isEmpty())
        return error;
    const QByteArray message = response.value("errmsg");
    return QStringLiteral("%1: %2").arg(what, message.isEmpty()
                                                  ? QStringLiteral("charon refused the request")
                                                  : QString::fromUtf8(message));
}

// charon takes one certificate per list item: a bundle is split into its PEM certificates;
// a text without a complete PEM block goes as it is.
QList<QByteArray> caCertificateItems(const QByteArray &ca)
{
    static const QByteArray begin("-----BEGIN CERTIFICATE-----");
    static const QByteArray end("-----END CERTIFICATE-----");
    QList<QByteArray> items;
    for (qsizetype from = 0;;) {
        const qsizetype first = ca.indexOf(begin, from);
        const qsizetype last = first < 0 ? -1 : ca.indexOf(end, first);
        if (last < 0)
            break;
        from = last + end.size();
        items << ca.mid(first, from - first) + '\n';
    }
    if (items.isEmpty())
        items << ca;
    return items;
}

} // namespace

StrongSwanBackend::StrongSwanBackend(VpnSecretResolver secrets, QObject *parent)
    : VpnBackend(parent), m_secrets(std::move(secrets)), m_commands(socketPath()),
      m_events(socketPath())
{
    if (hasProfile())
        m_status = Disconnected;

    connect(&m_events, &ViciClient::connected, this, [this] {
        m_reopenLeft = ReopenAttempts;
        m_events.registerEvent("ike-updown", [](const QString &) {});
        m_events.registerEvent("child-updown", [](const QString &) {});
        synchronize();
    });
    connect(&m_events, &ViciClient::event, this, &StrongSwanBackend::handleEvent);
    connect(&m_events, &ViciClient::disconnected, this, [this](const QString &) {
        // A tunnel charon no longer reports cannot be shown as up; look again once it is back.
        m_next.clear();
        if (m_status == Connected || m_status == Disconnecting || m_status == Reasserting)
            tunnelDown();
        if (m_reopenLeft > 0 && !m_reopen.isActive())
            m_reopen.start();
    });
    m_reopen.setSingleShot(true);
    m_reopen.setInterval(ReopenIntervalMs);
    connect(&m_reopen, &QTimer::timeout, this, [this] {
        --m_reopenLeft;
        m_events.open();
    });
    m_stopWatch.setSingleShot(true);
    m_stopWatch.setInterval(StopWatchMs);
    connect(&m_stopWatch, &QTimer::timeout, this, [this] { synchronize(); });
    m_liveness.setInterval(LivenessPollMs);
    connect(&m_liveness, &QTimer::timeout, this, &StrongSwanBackend::checkLiveness);

    // A tunnel left up by an earlier run is picked up here.
    m_reopenLeft = 0; // a daemon that is not there at start-up is not waited for
    m_events.open();
}

QString StrongSwanBackend::socketPath()
{
    const QString configured = ServiceSettings::current().strongswanSocket;
    return configured.isEmpty() ? QString::fromLatin1(DefaultSocket) : configured;
}

bool StrongSwanBackend::hasProfile() const
{
    QString ignored;
    const auto saved = m_store.read(&ignored);
    return saved && saved->protocolConfiguration;
}

void StrongSwanBackend::load(LoadCompletion completion)
{
    m_store.load(this, std::move(completion));
}

void StrongSwanBackend::save(const VpnConfiguration &configuration, SaveCompletion completion)
{
    if (m_store.save(this, configuration, std::move(completion)) &&
        configuration.protocolConfiguration && m_status == Invalid)
        setStatus(Disconnected);
}

void StrongSwanBackend::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_awaitingSince.invalidate();
    if (status == Connected)
        m_liveness.start();
    else
        m_liveness.stop();
    Q_EMIT statusChanged(status);
}

bool StrongSwanBackend::awaitsServer(const ViciMessage &listSaEvent, const QByteArray &name)
{
    const ViciMessage *ike = listSaEvent.findSection(name);
    return ike && !ike->list("tasks-active").isEmpty();
}

void StrongSwanBackend::checkLiveness()
{
    // The connection that carries the traffic (the other one of a change is not asked).
    const QByteArray name = m_current;
    ViciMessage query;
    query.set("ike", name);
    auto found = std::make_shared<bool>(false);
    auto awaiting = std::make_shared<bool>(false);
    m_events.streamedRequest(
        "list-sas", "list-sa", query,
        [found, awaiting, name](const ViciMessage &event) {
            *found = *found || event.findSection(name) != nullptr;
            *awaiting = *awaiting || awaitsServer(event, name);
        },
        [this, found, awaiting, name](const ViciMessage &, const QString &error) {
            if (!error.isEmpty() || m_status != Connected || name != m_current)
                return;
            if (!*found) {
                synchronize(); // gone without an event: the status follows charon
                return;
            }
            if (!*awaiting) {
                m_awaitingSince.invalidate();
                return;
            }
            if (!m_awaitingSince.isValid()) {
                m_awaitingSince.start();
                return;
            }
            if (m_awaitingSince.elapsed() < PeerSilenceMs)
                return;
            // The server has not answered for PeerSilenceMs: nothing goes through the tunnel.
            // Ended without waiting for it; a drop, not the user's stop.
            ViciMessage message;
            message.set("ike", name);
            message.set("force", "yes");
            message.set("timeout", "-1");
            m_events.request("terminate", message, [](const ViciMessage &, const QString &) {});
            tunnelDown();
        });
}

QByteArray StrongSwanBackend::serverCaCertificates(const QString &setting,
                                                   const QString &systemBundle, QString *error)
{
    QByteArray ca;
    QString source = QStringLiteral("[vpn] ca_certificate");
    if (setting.contains(QLatin1String("-----BEGIN"))) {
        ca = setting.toUtf8();
    } else {
        // Without a setting the servers are trusted as the system trusts web sites.
        const QString path = setting.isEmpty() ? systemBundle : setting;
        if (setting.isEmpty() && !QFileInfo::exists(path))
            return {};
        source = setting.isEmpty() ? QStringLiteral("the system's CA bundle %1").arg(path)
                                   : QStringLiteral("[vpn] ca_certificate = %1").arg(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the VPN servers' CA certificate, %1: %2")
                         .arg(source, file.errorString());
            return {};
        }
        ca = file.readAll();
    }
    // A VICI value holds at most 65535 bytes; a longer one would reach charon cut short.
    for (const QByteArray &item : caCertificateItems(ca)) {
        if (item.size() > 0xffff) {
            *error = QStringLiteral("the VPN servers' CA certificate, %1, holds a certificate of "
                                    "more than 64 KiB, which charon cannot take")
                         .arg(source);
            return {};
        }
    }
    return ca;
}

ViciMessage StrongSwanBackend::connectionMessage(const VpnProtocolIKEv2 &profile,
                                                 const QByteArray &caCertificate,
                                                 const QByteArray &name)
{
    ViciMessage message;
    ViciMessage &conn = message.section(name);
    conn.set("version", "2");
    conn.setList("remote_addrs", {profile.serverAddress.toUtf8()});
    // Virtual addresses from the server, IPv4 and IPv6: the traffic leaves with the server's
    // address. A server without an IPv6 pool hands out only the first.
    conn.setList("vips", {"0.0.0.0", "::"});
    // An idle tunnel is checked every DeadPeerDelaySeconds: a server that died is noticed and
    // the tunnel cleared (ike-updown), instead of a "connected" that carries nothing.
    conn.set("dpd_delay", QByteArray::number(DeadPeerDelaySeconds) + 's');
    // charon initiates a connection inside an IKE_SA it has with an equal configuration: the
    // second name differs by a second of rekey time, so that a change to the same server gets
    // an IKE_SA of its own beside the one in use (charon's default is 4 h).
    if (name == AlternateName)
        conn.set("rekey_time", "14401s");

    ViciMessage &local = conn.section("local-1");
    local.set("auth", "eap-mschapv2");
    local.set("id", profile.username.toUtf8());
    local.set("eap_id", profile.username.toUtf8());

    ViciMessage &remote = conn.section("remote-1");
    const QString remoteId =
        profile.remoteIdentifier.isEmpty() ? profile.serverAddress : profile.remoteIdentifier;
    remote.set("id", remoteId.toUtf8());
    if (!profile.sharedSecretReference.isEmpty()) {
        remote.set("auth", "psk");
    } else {
        remote.set("auth", "pubkey");
        if (!caCertificate.isEmpty())
            remote.setList("cacerts", caCertificateItems(caCertificate));
    }

    ViciMessage &child = conn.section("children").section(name);
    // Everything through the tunnel: that is what changes the public address.
    child.setList("remote_ts", {"0.0.0.0/0", "::/0"});
    child.set("start_action", "none");
    child.set("close_action", "none");
    child.set("dpd_action", "clear");
    return message;
}

ViciMessage StrongSwanBackend::ipv6DropMessage()
{
    ViciMessage message;
    ViciMessage &child = message.section(Ipv6DropName).section("children").section(Ipv6DropName);
    child.set("mode", "drop");
    child.setList("local_ts", {"::/0"});
    child.setList("remote_ts", {"::/0"});
    return message;
}

bool StrongSwanBackend::start(QString *error)
{
    QString why;
    const auto saved = m_store.startableProfile(&why);
    if (!saved)
        return refuseStart(error, why);
    if (m_status == Connecting || m_status == Connected)
        return true;
    // A start during the teardown would race it; the caller starts again once it is down.
    if (m_status == Disconnecting)
        return refuseStart(error, QStringLiteral("the tunnel is still being taken down"));
    const QFileInfo socket(socketPath());
    if (!socket.exists())
        return refuseStart(error, ViciClient::describeSocketError(QLocalSocket::ServerNotFoundError,
                                                                  socket.filePath()));
    // Said before anything starts, so the screen does not show a negotiation that cannot be.
    if (!socket.isWritable())
        return refuseStart(error, ViciClient::describeSocketError(QLocalSocket::SocketAccessError,
                                                                  socket.filePath()));

    const quint64 attempt = ++m_attempt;
    m_stopRequested = false;
    m_stopWatch.stop();
    setStatus(Connecting);
    const VpnProtocolIKEv2 profile = *saved;
    resolveSecrets(profile, [this, attempt, profile](const Secrets &secrets) {
        if (attempt != m_attempt || m_stopRequested)
            return;
        loadAndInitiate(profile, secrets, m_current, [this, profile](const QString &error) {
            if (!error.isEmpty()) {
                failStart(error);
                return;
            }
            m_server = profile.serverAddress;
            if (m_status == Connecting)
                setStatus(Connected);
            synchronize(); // which addresses it brought: IPv6 through it or held back
        });
    });
    return true;
}

bool StrongSwanBackend::replace(QString *error)
{
    if (m_status != Connected)
        return refuseStart(error, QStringLiteral("no tunnel is up to be replaced"));
    if (!m_next.isEmpty())
        return refuseStart(error, QStringLiteral("a change of line is under way already"));
    QString why;
    const auto saved = m_store.startableProfile(&why);
    if (!saved)
        return refuseStart(error, why);
    const quint64 attempt = ++m_attempt;
    m_next = otherName(m_current);
    const VpnProtocolIKEv2 profile = *saved;
    resolveSecrets(profile, [this, attempt, profile](const Secrets &secrets) {
        if (attempt != m_attempt || m_stopRequested)
            return;
        loadAndInitiate(profile, secrets, m_next, [this, profile](const QString &error) {
            replaceDone(profile.serverAddress, error);
        });
    });
    return true;
}

void StrongSwanBackend::replaceDone(const QString &server, const QString &error)
{
    const QByteArray next = m_next;
    m_next.clear();
    if (!error.isEmpty()) {
        retire(next); // whatever of it came up
        Q_EMIT replaceFailed(error);
        return;
    }
    // charon moved the routes to the new virtual addresses as the new tunnel came up; the old
    // one still takes what is on its way to its address for a moment, then goes.
    const QByteArray previous = m_current;
    m_current = next;
    m_server = server;
    if (m_status != Connected)
        setStatus(Connected); // the old one died meanwhile
    Q_EMIT replaced();
    synchronize();
    QTimer::singleShot(ReplaceSettleMs, this, [this, previous] {
        if (previous != m_current && previous != m_next)
            retire(previous);
    });
}

void StrongSwanBackend::retire(const QByteArray &name)
{
    ViciMessage message;
    message.set("ike", name);
    message.set("force", "yes");
    message.set("timeout", "-1");
    m_events.request("terminate", message, [this, name](const ViciMessage &, const QString &) {
        // Unless a later change brought the name back meanwhile.
        if (name == m_current || name == m_next)
            return;
        ViciMessage unload;
        unload.set("name", name);
        m_events.request("unload-conn", unload, [](const ViciMessage &, const QString &) {});
    });
}

void StrongSwanBackend::holdIpv6(bool drop)
{
    if (drop == m_ipv6Dropped)
        return;
    m_ipv6Dropped = drop;
    ViciMessage child;
    child.set("child", Ipv6DropName);
    if (!drop) {
        m_events.request("uninstall", child, [](const ViciMessage &, const QString &) {});
        return;
    }
    child.set("ike", Ipv6DropName);
    m_events.request("load-conn", ipv6DropMessage(), [](const ViciMessage &, const QString &) {});
    m_events.request("install", child, [](const ViciMessage &r, const QString &e) {
        if (!succeeded(r, e))
            qWarning().noquote() << "IPv6 could not be held back outside the tunnel:"
                                 << failureText(QStringLiteral("install"), r, e);
    });
}

void StrongSwanBackend::tunnelDown()
{
    m_server.clear();
    holdIpv6(false);
    setStatus(hasProfile() ? Disconnected : Invalid);
}

void StrongSwanBackend::resolveSecrets(const VpnProtocolIKEv2 &profile,
                                       std::function<void(Secrets)> next)
{
    QPointer<StrongSwanBackend> self(this);
    const quint64 attempt = m_attempt;
    auto withPassword = [self, attempt, profile, next](const std::optional<QString> &password) {
        if (!self || attempt != self->m_attempt)
            return;
        if (!password) {
            self->failStart(QStringLiteral("the VPN profile's password could not be read from the "
                                           "secret store: is a Secret Service running and "
                                           "unlocked? Connecting again writes the profile anew"));
            return;
        }
        Secrets secrets{*password, std::nullopt};
        if (profile.sharedSecretReference.isEmpty()) {
            next(secrets);
            return;
        }
        self->m_secrets(profile.sharedSecretReference,
                        [self, attempt, secrets, next](const std::optional<QString> &psk) mutable {
                            if (!self || attempt != self->m_attempt)
                                return;
                            if (!psk) {
                                self->failStart(QStringLiteral(
                                    "the VPN profile's shared secret is not in the secret store"));
                                return;
                            }
                            secrets.sharedSecret = psk;
                            next(secrets);
                        });
    };
    if (profile.passwordReference.isEmpty() || !m_secrets) {
        QTimer::singleShot(0, this, [withPassword] { withPassword(std::nullopt); });
        return;
    }
    m_secrets(profile.passwordReference, withPassword);
}

void StrongSwanBackend::loadAndInitiate(const VpnProtocolIKEv2 &profile, const Secrets &secrets,
                                        const QByteArray &name, Initiated initiated)
{
    QString caError;
    const QByteArray ca = profile.sharedSecretReference.isEmpty()
                              ? serverCaCertificates(ServiceSettings::current().caCertificate,
                                                     QString::fromLatin1(SystemCaBundle), &caError)
                              : QByteArray();
    if (!caError.isEmpty()) {
        initiated(caError);
        return;
    }
    const quint64 attempt = m_attempt;
    auto stale = [this, attempt] { return attempt != m_attempt || m_stopRequested; };
    // The first refusal ends the attempt; later answers of it are not heard.
    auto failed = std::make_shared<bool>(false);
    auto fail = [failed, initiated](const QString &why) {
        if (*failed)
            return;
        *failed = true;
        initiated(why);
    };

    ViciMessage eap;
    eap.set("id", EapSecretId);
    eap.set("type", "EAP");
    eap.set("data", secrets.password.toUtf8());
    eap.setList("owners", {profile.username.toUtf8()});
    m_commands.request("load-shared", eap, [stale, fail](const ViciMessage &r, const QString &e) {
        if (!stale() && !succeeded(r, e))
            fail(failureText(QStringLiteral("charon did not take the VPN password"), r, e));
    });
    if (secrets.sharedSecret) {
        ViciMessage psk;
        psk.set("id", SharedSecretId);
        psk.set("type", "IKE");
        psk.set("data", secrets.sharedSecret->toUtf8());
        const QString remoteId =
            profile.remoteIdentifier.isEmpty() ? profile.serverAddress : profile.remoteIdentifier;
        psk.setList("owners", {remoteId.toUtf8()});
        m_commands.request(
            "load-shared", psk, [stale, fail](const ViciMessage &r, const QString &e) {
                if (!stale() && !succeeded(r, e))
                    fail(
                        failureText(QStringLiteral("charon did not take the shared secret"), r, e));
            });
    } else {
        // A shared secret of an earlier fixed profile has no business in this one.
        ViciMessage unload;
        unload.set("id", SharedSecretId);
        m_commands.request("unload-shared", unload, [](const ViciMessage &, const QString &) {});
    }
    m_commands.request(
        "load-conn", connectionMessage(profile, ca, name),
        [this, stale, failed, fail, name, initiated](const ViciMessage &r, const QString &e) {
            if (stale() || *failed)
                return;
            if (!succeeded(r, e)) {
                fail(failureText(QStringLiteral("charon did not take the VPN profile"), r, e));
                return;
            }
            initiate(name, initiated);
        });
}

void StrongSwanBackend::initiate(const QByteArray &name, Initiated initiated)
{
    if (m_status != Connecting && m_next != name)
        return;
    // The events tell the state while the command waits; make sure they are heard.
    if (!m_events.isConnected()) {
        m_reopenLeft = ReopenAttempts;
        m_events.open();
    }
    const quint64 attempt = m_attempt;
    ViciMessage message;
    message.set("child", name);
    message.set("ike", name);
    message.set("timeout", "0"); // answer when the negotiation has ended, either way
    message.set("init-limits", "no");
    // charon's answer says only that it failed; its log of the negotiation says whether the
    // server answered and refused the login, or never answered.
    message.set("loglevel", "1");
    m_initiating = true;
    auto refused = std::make_shared<bool>(false);
    m_commands.streamedRequest(
        "initiate", "control-log", message,
        [refused](const ViciMessage &log) {
            const QByteArray text = log.value("msg");
            // The server's answers that say no: its notify, its EAP failure, MS-CHAPv2's.
            for (const char *no :
                 {"AUTHENTICATION_FAILED", "EAP_FAILURE", "ERROR_AUTHENTICATION_FAILURE"})
                if (text.contains(no))
                    *refused = true;
        },
        [this, attempt, initiated, refused](const ViciMessage &r, const QString &e) {
            m_initiating = false;
            if (attempt != m_attempt)
                return;
            if (m_stopRequested) {
                if (m_status == Disconnecting)
                    setStatus(Disconnected);
                return;
            }
            if (!succeeded(r, e) && *refused) {
                const QString refusal =
                    QStringLiteral("The VPN server refused the login (user name or password).");
                Q_EMIT loginRefused(refusal);
                initiated(refusal);
                return;
            }
            initiated(succeeded(r, e) ? QString()
                                      : failureText(QStringLiteral("the VPN server did not "
                                                                   "accept the connection"),
                                                    r, e));
        });
}

void StrongSwanBackend::failStart(const QString &message)
{
    if (m_status != Connecting)
        return;
    ++m_attempt; // later answers of this start are no longer heard
    Q_EMIT problem(message);
    setStatus(hasProfile() ? Disconnected : Invalid);
}

void StrongSwanBackend::stop()
{
    if (m_status != Connecting && m_status != Connected && m_status != Reasserting)
        return;
    m_stopRequested = true;
    setStatus(Disconnecting);
    if (!m_next.isEmpty()) {
        // The change under way is off: its answer is no longer heard.
        ++m_attempt;
        retire(m_next);
        m_next.clear();
    }
    ViciMessage message;
    message.set("ike", m_current);
    message.set("force", "yes");
    message.set("timeout", "-1"); // the down event reports the end
    // The event socket is never blocked by a running initiate.
    m_events.request("terminate", message, [this](const ViciMessage &r, const QString &e) {
        if (m_status != Disconnecting)
            return;
        // A running initiate answers for itself; otherwise ask charon what is left (nothing
        // to terminate when the start had not reached charon yet, or charon is gone).
        if (!succeeded(r, e) && !m_initiating)
            synchronize();
    });
    // The password leaves charon with the tunnel. On the command socket, so that it stays in
    // order with the next start's load-shared.
    ViciMessage unload;
    unload.set("id", EapSecretId);
    m_commands.request("unload-shared", unload, [](const ViciMessage &, const QString &) {});
    m_stopWatch.start();
}

void StrongSwanBackend::refresh(std::function<void()> done)
{
    if (!QFileInfo::exists(socketPath())) {
        VpnBackend::refresh(std::move(done));
        return;
    }
    synchronize(std::move(done));
}

void StrongSwanBackend::synchronize(std::function<void()> done)
{
    // Each of our connections with an installed tunnel: its server, whether it brought an
    // IPv6 address, and charon's number for it (the newer one carries the traffic).
    struct Up
    {
        QString server;
        bool ipv6 = false;
        qulonglong id = 0;
    };
    auto found = std::make_shared<QHash<QByteArray, Up>>();
    m_events.streamedRequest(
        "list-sas", "list-sa", ViciMessage(),
        [found](const ViciMessage &event) {
            for (const QByteArray &name : {ConnectionName, AlternateName}) {
                const ViciMessage *ike = event.findSection(name);
                if (!ike || ike->value("state") != "ESTABLISHED")
                    continue;
                const ViciMessage *children = ike->findSection("child-sas");
                bool installed = false;
                for (const QByteArray &child :
                     children ? children->sectionNames() : QList<QByteArray>()) {
                    const ViciMessage *sa = children->findSection(child);
                    installed = installed || (sa && sa->value("state") == "INSTALLED");
                }
                if (!installed)
                    continue;
                Up up;
                up.server = QString::fromUtf8(ike->value("remote-host"));
                up.id = ike->value("uniqueid").toULongLong();
                for (const QByteArray &vip : ike->list("local-vips"))
                    up.ipv6 = up.ipv6 || vip.contains(':');
                if (!found->contains(name) || found->value(name).id < up.id)
                    found->insert(name, up);
            }
        },
        [this, found, done](const ViciMessage &, const QString &error) {
            // Whatever charon said, the caller may go on; an unknown state stays as it was.
            auto finish = qScopeGuard([done] {
                if (done)
                    done();
            });
            if (!error.isEmpty())
                return;
            // A tunnel an earlier run left up carries the traffic under either name.
            if (!found->contains(m_current) && m_next.isEmpty() &&
                found->contains(otherName(m_current)))
                m_current = otherName(m_current);
            if (found->contains(m_current)) {
                const Up up = found->value(m_current);
                m_server = up.server;
                if (m_status != Connecting && m_status != Disconnecting) {
                    holdIpv6(!up.ipv6);
                    setStatus(Connected);
                }
            } else if (m_status != Connecting && m_next.isEmpty()) {
                m_stopWatch.stop();
                tunnelDown();
            }
        });
}

void StrongSwanBackend::handleEvent(const QByteArray &name, const ViciMessage &message)
{
    // Only the connection that carries the traffic speaks for the status: the next line of a
    // change answers through its initiate, the old one goes down as planned.
    if (!message.findSection(m_current))
        return;
    const bool up = message.value("up") == "yes";
    if (name == "child-updown" && up) {
        if (m_status == Connecting || m_status == Reasserting)
            setStatus(Connected);
        return;
    }
    if (name == "ike-updown" && !up) {
        // While negotiating, the answer of the initiate tells how it ended.
        if (m_status == Connecting)
            return;
        m_stopWatch.stop();
        tunnelDown();
    }
}
