/*
 * Drives one strongSwan VPN profile through NetworkManager over D-Bus and folds NetworkManager's
 * two state streams, the VPN's and the active connection's, into a single status. load() or save()
 * must first obtain the profile's object path; start() then activates it, and the reply supplies
 * the active path by which later signals are matched. Failures and endings seen in those signals
 * meet in tunnelEnded(), which reports the reason, sets the status and may begin a queued start.
 * Replies arrive asynchronously, so callbacks check that the backend still exists, and often that
 * the active path is still the one they asked about.
 */
#include "VPN/NetworkManagerBackend.h"

#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "VPN/NetworkManagerDBus.h"
#include "VPN/NetworkManagerProfile.h"
#include "VPN/NetworkManagerSecretAgent.h"
#include "VPN/NetworkManagerTunnelWatch.h"
#include "VPN/VpnStoredSecrets.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

#include <memory>

using namespace NetworkManager;

namespace {

const QString AgentIdentifier = QStringLiteral("org.orvaneip.client");

QString notRunningMessage()
{
    return QStringLiteral(
        "NetworkManager is not running on the system bus: start it (systemctl start "
        "NetworkManager) or set [vpn] backend = strongswan to use charon directly");
}

QString noBaseConnectionMessage()
{
    return QStringLiteral("NetworkManager has no active network connection: the VPN needs one to "
                          "start from. Connect to a network first.");
}

QString tunnelLostMessage()
{
    return QStringLiteral(
        "The VPN tunnel was lost: its address and routes are gone while NetworkManager still "
        "called it up (the server stopped answering). The client ended it.");
}

// Judges by the wording of the error, since its kind does not single this case out. activate()
// asks only after ruling out NotRunning and NoBaseConnection, so those keep their own messages.
bool mentionsMissingPlugin(const NetworkManagerError &error)
{
    return error.message.contains(QLatin1String("not installed")) ||
           error.message.contains(QLatin1String(StrongswanServiceType));
}

// The plugin reads the servers' CA certificate from a file: the setting names one, or holds
// the PEM text itself, which is then kept in the data directory (it is public).
QString caCertificateFile(QString *error)
{
    const QString setting = ServiceSettings::current().caCertificate;
    // Text without a PEM header counts as a file name. It is made absolute because the plugin
    // reads it in another process, with its own working directory. No setting gives an empty path
    // and leaves the error untouched.
    if (setting.isEmpty() || !setting.contains(QLatin1String("-----BEGIN")))
        return setting.isEmpty() ? QString() : QFileInfo(setting).absoluteFilePath();
    const QString path =
        QDir(DataDirectory::path()).filePath(QStringLiteral("vpn-ca-certificate.pem"));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a reader
    // never meets a half-written certificate and a failed write leaves the earlier file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(setting.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write the VPN servers' CA certificate to %1: %2")
                     .arg(path, file.errorString());
        // An empty path is also the normal answer when no certificate is set, so the caller has to
        // test the error text and not the path.
        return QString();
    }
    return path;
}

// A system bus connection of one backend: NetworkManager knows a secret agent by its bus
// name, and each connection can offer only one agent object.
QDBusConnection privateSystemBus()
{
    // connectToBus() returns the existing connection when the name is already in use, so a fresh
    // UUID in the name is what gives each backend a connection of its own.
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                         QStringLiteral("orvaneip-networkmanager-") +
                                             QUuid::createUuid().toString(QUuid::Id128));
}

} // namespace

NetworkManagerBackend::NetworkManagerBackend(QObject *parent)
    : NetworkManagerBackend(privateSystemBus(), VpnStoredSecrets::resolver(), parent)
{
    // Remembered only here, for the destructor: a connection handed in through the other
    // constructor leaves the name empty and stays open, because it belongs to the caller.
    m_privateBus = m_dbus->bus().name();
}

NetworkManagerBackend::NetworkManagerBackend(const QDBusConnection &bus, VpnSecretResolver secrets,
                                             QObject *parent)
    : VpnBackend(parent), m_secrets(std::move(secrets)),
      m_user(NetworkManagerProfile::currentUser())
{
    // The lasting identity of the profile: load, save, delete and the search after a
    // NetworkManager restart look it up by this UUID, and provideSecrets() turns down requests for
    // a different one.
    m_uuid = NetworkManagerProfile::uuidFor(m_user);
    m_dbus = new NetworkManagerDBus(bus, this);
    // The agent must share the bus connection with m_dbus, because the registration sent through
    // m_dbus makes that connection's name the agent's. The owner is passed as a function and not
    // as a value, since it changes whenever NetworkManager restarts.
    m_agent = new NetworkManagerSecretAgent(
        bus, [this] { return m_dbus->managerOwner(); },
        [this](const QString &uuid, const QString &settingName,
               NetworkManagerSecretAgent::SecretsDone done) {
            provideSecrets(uuid, settingName, std::move(done));
        },
        this);
    connect(m_dbus, &NetworkManagerDBus::managerAppeared, this,
            &NetworkManagerBackend::onManagerAppeared);
    connect(m_dbus, &NetworkManagerDBus::managerVanished, this,
            &NetworkManagerBackend::onManagerVanished);
    connect(m_dbus, &NetworkManagerDBus::vpnStateChanged, this,
            &NetworkManagerBackend::onVpnStateChanged);
    connect(m_dbus, &NetworkManagerDBus::activeStateChanged, this,
            &NetworkManagerBackend::onActiveStateChanged);
    m_watch = new NetworkManagerTunnelWatch(this);
    connect(m_watch, &NetworkManagerTunnelWatch::lost, this, [this] { tunnelLost(); });
    // Started when the active connection reports Deactivated. If the VPN's own final state arrives
    // within the interval, tunnelEnded() stops the timer and the better reason is used; otherwise
    // the timeout below ends the tunnel.
    m_endRefinement.setSingleShot(true);
    m_endRefinement.setInterval(EndRefinementMs);
    // No VPN state change followed (not every NetworkManager sends one): the active
    // connection's reason is all there is.
    connect(&m_endRefinement, &QTimer::timeout, this, [this] {
        // m_vpnState still holds the last state before the end, so an unexplained end during
        // Connect is read as a refused login here too.
        tunnelEnded(reasonFor(m_activeEndReason, VpnStateReason::Unknown, m_vpnState));
    });
}

NetworkManagerBackend::~NetworkManagerBackend()
{
    // The order matters: unregistering needs m_dbus, and the agent's callbacks use m_dbus, so the
    // agent goes before it. The bus connection is closed last, once both of its users are gone.
    // Leaving the two objects to the QObject parent would destroy them only after this body, and
    // after the backend's own members.
    if (m_agentRegistered)
        m_dbus->unregisterSecretAgent();
    delete m_agent;
    delete m_dbus;
    if (!m_privateBus.isEmpty())
        QDBusConnection::disconnectFromBus(m_privateBus);
}

bool NetworkManagerBackend::isAvailable()
{
    // Asks over Qt's shared system bus connection, not the backend's private one.
    return NetworkManagerDBus::isRunning(QDBusConnection::systemBus());
}

QString NetworkManagerBackend::tunnelServer() const
{
    // m_activeServer is set as soon as an activation begins and is not cleared when the tunnel
    // ends, so the status decides whether it may be shown. While Connecting the answer is still
    // empty.
    return m_status == Connected || m_status == Reasserting ? m_activeServer : QString();
}

QString NetworkManagerBackend::name() const
{
    return QStringLiteral("NetworkManager");
}

QString NetworkManagerBackend::profileName() const
{
    return m_configuration.localizedDescription.isEmpty() ? QStringLiteral("OrvaneIP")
                                                          : m_configuration.localizedDescription;
}

void NetworkManagerBackend::setStatus(Status status)
{
    // A repeated status neither emits a second signal nor restarts the tunnel watch.
    if (status == m_status)
        return;
    m_status = status;
    // watchTunnel() reads m_activePath, so whoever sets Connected must have stored the path first,
    // as followActive() does. Leaving Connected, even for Reasserting, stops the watch; coming
    // back starts it afresh with the address of that moment.
    if (status == Connected)
        watchTunnel();
    else
        m_watch->stop();
    // Emitted last, so a receiver that calls back into the backend finds the new status and the
    // watch already settled.
    Q_EMIT statusChanged(status);
}

void NetworkManagerBackend::problemFound(const QString &message)
{
    // The advice for a normal end is an empty string, and so is the agent error after a successful
    // registration; dropping it here lets callers pass either on unchecked.
    if (!message.isEmpty())
        Q_EMIT problem(message);
}

// Merges both states by precedence. An end reported by either side wins, then Deactivating, then
// the VPN's state, and the active connection's state counts only while the VPN's is Unknown. For
// example, VPN Activated with the connection Deactivating gives Disconnecting, while VPN Prepare
// gives Reasserting after Connected but Connecting after Disconnected.
VpnBackend::Status NetworkManagerBackend::statusFor(VpnState vpnState, ActiveState activeState,
                                                    Status previous)
{
    if (vpnState == VpnState::Failed || vpnState == VpnState::Disconnected ||
        activeState == ActiveState::Deactivated)
        return Disconnected;
    if (activeState == ActiveState::Deactivating)
        return Disconnecting;
    switch (vpnState) {
    case VpnState::Activated:
        return Connected;
    case VpnState::Prepare:
    case VpnState::NeedAuth:
    case VpnState::Connect:
    case VpnState::IpConfigGet:
        // NetworkManager renegotiating a tunnel that was up: the screens call that reasserting.
        return previous == Connected || previous == Reasserting ? Reasserting : Connecting;
    case VpnState::Failed:
    case VpnState::Disconnected:
        return Disconnected;
    case VpnState::Unknown:
        break;
    }
    if (activeState == ActiveState::Activated)
        return Connected;
    if (activeState == ActiveState::Activating)
        return previous == Connected || previous == Reasserting ? Reasserting : Connecting;
    // Neither side says anything usable, so the status stays as it was.
    return previous;
}

// Turns a reason into text for the user. None and UserDisconnected give an empty string, which
// problemFound() swallows, so an intended end stays silent; Unknown does get a message.
QString NetworkManagerBackend::adviceFor(VpnStateReason reason)
{
    switch (reason) {
    case VpnStateReason::None:
    case VpnStateReason::UserDisconnected:
        return QString();
    case VpnStateReason::Unknown:
        return QStringLiteral("The VPN tunnel ended without NetworkManager saying why: the server "
                              "may have closed it.");
    case VpnStateReason::DeviceDisconnected:
        return QStringLiteral("The VPN ended because the network connection under it went down.");
    case VpnStateReason::ServiceStopped:
        return QStringLiteral(
            "NetworkManager's strongSwan plugin (charon-nm) stopped; the VPN ended.");
    case VpnStateReason::IpConfigInvalid:
        return QStringLiteral("The VPN server sent no usable address for the tunnel.");
    case VpnStateReason::ConnectTimeout:
        return QStringLiteral("The VPN server did not answer in time: try another line.");
    case VpnStateReason::ServiceStartTimeout:
        return QStringLiteral("NetworkManager's strongSwan plugin (charon-nm) did not start in "
                              "time: check that network-manager-strongswan is installed and see "
                              "journalctl -u NetworkManager.");
    case VpnStateReason::ServiceStartFailed:
        // NetworkManager logs the plugin's own words but does not pass them on over D-Bus.
        return QStringLiteral("NetworkManager's strongSwan plugin refused the VPN profile's "
                              "configuration; its reason is in NetworkManager's log (journalctl "
                              "-u NetworkManager).");
    case VpnStateReason::NoSecrets:
        return QStringLiteral(
            "NetworkManager got no VPN password: it is missing from the secret store. Connect "
            "again from the client so that it is written anew.");
    case VpnStateReason::LoginFailed:
        return QStringLiteral("The VPN server refused the login (user name or password).");
    case VpnStateReason::ConnectionRemoved:
        return QStringLiteral("The VPN profile was removed from NetworkManager while in use.");
    case VpnStateReason::DependencyFailed:
        return QStringLiteral("The network connection the VPN depends on failed.");
    case VpnStateReason::DeviceRealizeFailed:
        return QStringLiteral("NetworkManager could not create the VPN's network device.");
    case VpnStateReason::DeviceRemoved:
        return QStringLiteral("The network device under the VPN went away.");
    }
    return QString();
}

// Picks the most telling of two reasons. A VPN reason other than Unknown or None wins, then such a
// reason from the active connection. With neither, a None on either side gives None, a silent end.
// Thus active ServiceStopped with VPN Unknown gives ServiceStopped, and active Unknown with VPN
// None gives None.
VpnStateReason NetworkManagerBackend::reasonFor(VpnStateReason activeReason,
                                                VpnStateReason vpnReason, VpnState lastState)
{
    const auto says = [](VpnStateReason r) {
        return r != VpnStateReason::Unknown && r != VpnStateReason::None;
    };
    VpnStateReason reason =
        says(vpnReason)      ? vpnReason
        : says(activeReason) ? activeReason
        : vpnReason == VpnStateReason::None || activeReason == VpnStateReason::None
            ? VpnStateReason::None
            : VpnStateReason::Unknown;
    // The secrets were handed over and the server was being asked: it said no.
    if (reason == VpnStateReason::Unknown && lastState == VpnState::Connect)
        reason = VpnStateReason::LoginFailed;
    return reason;
}

// Finds the profile by UUID, reads its settings, then looks for a tunnel already running on it.
// The completion runs only after that last step, so the status is settled by then. It is dropped
// if the backend is destroyed meanwhile.
void NetworkManagerBackend::load(LoadCompletion completion)
{
    QPointer<NetworkManagerBackend> self(this);
    m_dbus->connectionByUuid(m_uuid, [self, completion](const QString &path,
                                                        const NetworkManagerError &error) {
        if (!self)
            return;
        // A missing profile is a valid answer and not a failure: the caller gets an empty
        // configuration with an empty error text, and the status becomes Invalid.
        if (error.kind == NetworkManagerError::NotFound) {
            self->m_haveProfile = false;
            self->m_connectionPath.clear();
            self->m_configuration = VpnConfiguration();
            self->setStatus(Invalid);
            completion(VpnConfiguration(), QString());
            return;
        }
        // Other errors say nothing about whether the profile exists, so the configuration, the
        // path and the status from before are kept.
        if (error) {
            completion(VpnConfiguration(),
                       error.kind == NetworkManagerError::NotRunning
                           ? notRunningMessage()
                           : QStringLiteral("NetworkManager refused to read the VPN profile: %1")
                                 .arg(error.message));
            return;
        }
        self->m_dbus->connectionSettings(path, [self, path,
                                                completion](const ConnectionSettings &settings,
                                                            const NetworkManagerError &error) {
            if (!self)
                return;
            if (error) {
                completion(VpnConfiguration(),
                           QStringLiteral("NetworkManager refused to read the VPN profile: %1")
                               .arg(error.message));
                return;
            }
            const auto configuration = NetworkManagerProfile::configurationFrom(settings);
            // Something else holds our UUID. It is neither adopted nor overwritten here; the
            // message tells the user how to remove it.
            if (!configuration) {
                completion(
                    VpnConfiguration(),
                    QStringLiteral("The NetworkManager connection %1 is not a strongSwan VPN: "
                                   "delete it (nmcli connection delete uuid %1) and connect again")
                        .arg(self->m_uuid));
                return;
            }
            // Stored before adoptConnection(), because followActive() takes the server address of
            // a running tunnel from this configuration.
            self->m_configuration = *configuration;
            self->m_haveProfile = true;
            self->adoptConnection(path, [self, completion] {
                if (self)
                    completion(self->m_configuration, QString());
            });
        });
    });
}

void NetworkManagerBackend::refresh(std::function<void()> done)
{
    // The result is ignored on purpose: done runs after a failed load as well, so a waiting caller
    // is not left hanging by an error.
    load([done = std::move(done)](const VpnConfiguration &, const QString &) { done(); });
}

// Looks through the active connections for one built on this profile and follows it. Each is
// queried separately and the replies may come in any order, so a shared counter decides when the
// search is over and finish may run.
void NetworkManagerBackend::adoptConnection(const QString &connectionPath,
                                            std::function<void()> done)
{
    m_connectionPath = connectionPath;
    QPointer<NetworkManagerBackend> self(this);
    // A tunnel of ours may be up already (started before a restart of the client).
    m_dbus->activeConnections([self, connectionPath, done](const QStringList &paths,
                                                           const NetworkManagerError &) {
        if (!self)
            return;
        // Shared by the reply callbacks. left counts the replies still due, so with three active
        // connections it runs 3, 2, 1, 0 and the last reply calls finish once.
        struct Search
        {
            int left;
            bool found = false;
        };
        auto search = std::make_shared<Search>(Search{int(paths.size())});
        auto finish = [self, search, done] {
            if (!self)
                return;
            // A start of ours whose answer is still on its way is not a tunnel that is down.
            if (!search->found && self->m_activePath.isEmpty() && self->m_status != Connecting)
                self->setStatus(Disconnected);
            // followActive() has already started the watch through setStatus(). This second call
            // passes done, which marks the tunnel as found up and adds the check for one that is
            // dead; done then waits for its outcome.
            if (search->found && self->m_status == Connected) {
                self->watchTunnel(done);
                return;
            }
            done();
        };
        // With nothing to query no reply would ever arrive to call finish, so it has to be called
        // here.
        if (paths.isEmpty()) {
            finish();
            return;
        }
        for (const QString &activePath : paths) {
            self->m_dbus->activeConnection(
                activePath, [self, search, finish, activePath,
                             connectionPath](const NetworkManagerDBus::ActiveConnectionInfo &info,
                                             const NetworkManagerError &error) {
                    if (!self)
                        return;
                    // Compares the profile's object path, not the active connection's. One that is
                    // already Deactivated is a leftover and must not bring the status back to
                    // life.
                    if (!error && info.connectionPath == connectionPath &&
                        info.state != ActiveState::Deactivated) {
                        search->found = true;
                        self->followActive(activePath, info.vpnState, info.state);
                    }
                    // Counted down for failed and non-matching replies too; otherwise a connection
                    // that vanished between listing and query would keep done from ever running.
                    if (--search->left == 0)
                        finish();
                });
        }
    });
}

void NetworkManagerBackend::followActive(const QString &activePath, VpnState vpnState,
                                         ActiveState activeState)
{
    // A tunnel found up (an earlier run's) leads where the profile NetworkManager holds says.
    if (activePath != m_activePath && m_configuration.protocolConfiguration)
        m_activeServer = m_configuration.protocolConfiguration->serverAddress;
    // Path and states are stored before setStatus(), which may start the watch on m_activePath.
    m_activePath = activePath;
    m_vpnState = vpnState;
    m_activeState = activeState;
    const Status status = statusFor(vpnState, activeState, m_status);
    // Clearing the path makes later signals of the ended connection fail the path check in the
    // signal handlers.
    if (status == Disconnected)
        m_activePath.clear();
    setStatus(status);
}

void NetworkManagerBackend::save(const VpnConfiguration &configuration, SaveCompletion completion)
{
    // A configuration without a protocol part stands for no VPN at all, so saving it removes the
    // profile.
    if (!configuration.protocolConfiguration) {
        deleteProfile(std::move(completion));
        return;
    }
    writeProfile(configuration, std::move(completion));
}

void NetworkManagerBackend::writeProfile(const VpnConfiguration &configuration,
                                         SaveCompletion completion)
{
    QString error;
    const QString caCertificate = caCertificateFile(&error);
    if (!error.isEmpty()) {
        // Reported from the event loop, so the completion does not run before save() has returned.
        // With this as context, the call is dropped if the backend is destroyed first.
        QTimer::singleShot(0, this, [completion, error] { completion(error); });
        return;
    }
    const ConnectionSettings settings =
        NetworkManagerProfile::settingsFor(configuration, m_uuid, m_user, caCertificate);
    QPointer<NetworkManagerBackend> self(this);
    // Shared ending for adding and updating. The members change only after NetworkManager has
    // accepted the profile, so a refused save leaves the earlier configuration in force.
    auto saved = [self, configuration, completion](const QString &path,
                                                   const NetworkManagerError &error) {
        if (!self)
            return;
        if (error) {
            completion(
                error.kind == NetworkManagerError::NotRunning
                    ? notRunningMessage()
                    : QStringLiteral("NetworkManager refused to save the VPN profile \"%1\": %2")
                          .arg(configuration.localizedDescription, error.message));
            return;
        }
        self->m_configuration = configuration;
        self->m_haveProfile = true;
        self->m_connectionPath = path;
        // Only the state of having no profile is lifted. A tunnel that is up or coming up keeps
        // its status, as the save does not touch it.
        if (self->m_status == Invalid)
            self->setStatus(Disconnected);
        completion(QString());
    };
    m_dbus->connectionByUuid(
        m_uuid, [self, settings, saved](const QString &path, const NetworkManagerError &error) {
            if (!self)
                return;
            // The lookup decides between adding and updating. Only NotFound leads to an add; after
            // another error the profile may well exist, so the save fails instead.
            if (error.kind == NetworkManagerError::NotFound) {
                self->m_dbus->addConnection(settings, saved);
                return;
            }
            if (error) {
                saved(QString(), error);
                return;
            }
            // Update replaces the whole profile: nothing of an earlier one survives.
            self->m_dbus->updateConnection(
                path, settings,
                [saved, path](const NetworkManagerError &error) { saved(path, error); });
        });
}

// Removes the profile by UUID. A profile that is already gone counts as success, whether the
// lookup or the deletion itself finds it missing.
void NetworkManagerBackend::deleteProfile(SaveCompletion completion)
{
    QPointer<NetworkManagerBackend> self(this);
    auto removed = [self, completion](const NetworkManagerError &error) {
        if (!self)
            return;
        if (error && error.kind != NetworkManagerError::NotFound) {
            completion(error.kind == NetworkManagerError::NotRunning
                           ? notRunningMessage()
                           : QStringLiteral("NetworkManager refused to delete the VPN profile: %1")
                                 .arg(error.message));
            return;
        }
        self->m_configuration = VpnConfiguration();
        self->m_haveProfile = false;
        self->m_connectionPath.clear();
        // With the active path gone, the last signals of a tunnel on this profile are ignored and
        // cannot replace Invalid with another status.
        self->m_activePath.clear();
        self->setStatus(Invalid);
        completion(QString());
    };
    m_dbus->connectionByUuid(
        m_uuid, [self, removed](const QString &path, const NetworkManagerError &error) {
            if (!self)
                return;
            if (error) {
                removed(error);
                return;
            }
            self->m_dbus->deleteConnection(path, removed);
        });
}

// Checks what can be known at once and otherwise only requests a tunnel. True means the request
// was accepted, not that the tunnel is up: later failures arrive through the problem and status
// signals.
bool NetworkManagerBackend::start(QString *error)
{
    if (m_dbus->managerOwner().isEmpty())
        return refuseStart(error, notRunningMessage());
    // The path can be missing although the profile is known: onManagerVanished() clears it, and it
    // returns once the profile has been found again by UUID.
    if (!m_haveProfile || m_connectionPath.isEmpty())
        return refuseStart(
            error, QStringLiteral("No VPN profile is saved in NetworkManager yet: choose a line "
                                  "to connect to."));
    if (!m_configuration.enabled)
        return refuseStart(
            error, QStringLiteral("The VPN profile \"%1\" is disabled.").arg(profileName()));
    // Set when the secret agent could not be exported or registered. Without the agent
    // NetworkManager has nobody to ask for the password, so the start is refused with that cause.
    if (!m_agentError.isEmpty())
        return refuseStart(error, m_agentError);
    if (m_configuration.protocolConfiguration &&
        NetworkManagerProfile::usesSharedSecret(*m_configuration.protocolConfiguration))
        // charon-nm's "psk" method logs the client in by the key as well, and refuses keys under
        // 20 characters; no key of the plugin checks the server by it and the client by EAP.
        return refuseStart(
            error, QStringLiteral("NetworkManager cannot connect to the fixed server: its "
                                  "strongSwan plugin cannot check that server by the shared key "
                                  "while logging in by EAP user name and password. Set [vpn] "
                                  "backend = strongswan in the settings file to use the fixed "
                                  "server."));
    // A tunnel is up or on its way, so nothing new is activated. Clearing the flag withdraws a
    // stop() that was waiting for the activation's path: start, stop, start in quick succession
    // ends up connected.
    if (m_status == Connecting || m_status == Connected || m_status == Reasserting) {
        m_stopWhenUp = false;
        return true;
    }
    if (m_status == Disconnecting && !m_activePath.isEmpty()) {
        // The tunnel being torn down ends first; then the new one starts.
        m_startWhenDown = true;
        return true;
    }
    activate();
    return true;
}

// Resets what the previous tunnel left behind, then asks NetworkManager to bring the profile up.
// The caller must have checked the profile and its path, as start() does.
void NetworkManagerBackend::activate()
{
    // The profile NetworkManager activates now: a later save changes the next activation's.
    m_activeServer = m_configuration.protocolConfiguration
                         ? m_configuration.protocolConfiguration->serverAddress
                         : QString();
    m_startWhenDown = false;
    m_stopWhenUp = false;
    // Signals of the previous tunnel no longer match from here on. Those of the new one are
    // dropped too until the reply brings its path, which is why the states are read once more
    // below.
    m_activePath.clear();
    m_vpnState = VpnState::Unknown;
    m_activeState = ActiveState::Unknown;
    m_activeEndReason = VpnStateReason::Unknown;
    m_endRefinement.stop();
    m_secretProblem.clear();
    // Set before the request goes out, so that a stop() arriving before the reply sees Connecting
    // and leaves its mark in m_stopWhenUp.
    setStatus(Connecting);

    QPointer<NetworkManagerBackend> self(this);
    m_dbus->activateConnection(m_connectionPath, [self](const QString &activePath,
                                                        const NetworkManagerError &error) {
        if (!self)
            return;
        if (error) {
            self->m_stopWhenUp = false;
            // Deleted by someone else since it was last looked up. The status becomes Invalid and
            // not Disconnected, because starting again cannot work until a profile is saved.
            if (error.kind == NetworkManagerError::NotFound) {
                self->m_haveProfile = false;
                self->m_connectionPath.clear();
                self->setStatus(Invalid);
                self->problemFound(QStringLiteral("The VPN profile is gone from NetworkManager: "
                                                  "connect again to write it anew."));
                return;
            }
            // Said before the status, so that whoever waits for the end knows why.
            if (error.kind == NetworkManagerError::NotRunning)
                self->problemFound(notRunningMessage());
            else if (error.kind == NetworkManagerError::NoBaseConnection)
                self->problemFound(noBaseConnectionMessage());
            else if (mentionsMissingPlugin(error))
                self->problemFound(
                    QStringLiteral(
                        "NetworkManager cannot start the VPN: its strongSwan plugin is missing. "
                        "Install network-manager-strongswan (NetworkManager said: %1)")
                        .arg(error.message));
            else
                self->problemFound(
                    QStringLiteral("NetworkManager refused to start the VPN \"%1\": %2")
                        .arg(self->profileName(), error.message));
            self->setStatus(Disconnected);
            return;
        }
        // Must be stored before stop() below, which otherwise would find no path and only set the
        // flag again.
        self->m_activePath = activePath;
        if (self->m_stopWhenUp) {
            self->stop();
            return;
        }
        // The states may have moved before the path was known: read where they stand now.
        self->m_dbus->activeConnection(
            activePath, [self, activePath](const NetworkManagerDBus::ActiveConnectionInfo &info,
                                           const NetworkManagerError &error) {
                // By the time of this reply the tunnel may have ended or a newer one may have
                // begun; its states would then overwrite those of the wrong tunnel.
                if (!self || self->m_activePath != activePath)
                    return;
                if (error) {
                    // Gone already: its end was signalled before we knew the path.
                    if (error.kind == NetworkManagerError::NotFound) {
                        self->m_activePath.clear();
                        self->setStatus(Disconnected);
                    }
                    // Other errors leave the status alone: the path is known now, so the signals
                    // carry it on.
                    return;
                }
                self->followActive(activePath, info.vpnState, info.state);
            });
    });
}

// Asks NetworkManager to take the tunnel down. Success is not acted on in the reply: the end comes
// through the signal handlers, which call tunnelEnded().
void NetworkManagerBackend::stop()
{
    m_startWhenDown = false;
    // Our own teardown takes the routes first: that is no loss.
    m_watch->stop();
    // Without a path there is nothing to deactivate. While Connecting the wish is noted for the
    // reply in activate(); in any other status the call has no further effect.
    if (m_activePath.isEmpty()) {
        // The activation is still on its way: stop it as soon as its path is known.
        if (m_status == Connecting)
            m_stopWhenUp = true;
        return;
    }
    const QString activePath = m_activePath;
    // Set before the request, since updateStatus() relies on it to ignore anything but an end from
    // now on.
    setStatus(Disconnecting);
    QPointer<NetworkManagerBackend> self(this);
    m_dbus->deactivateConnection(activePath, [self, activePath](const NetworkManagerError &error) {
        if (!self || !error || self->m_activePath != activePath)
            return;
        // NetworkManager no longer knows the connection, so no signal of its end need follow. It
        // is ended here, silently, which also lets a queued start go ahead.
        if (error.kind == NetworkManagerError::NotFound) {
            self->tunnelEnded(VpnStateReason::None);
            return;
        }
        self->problemFound(
            error.kind == NetworkManagerError::NotRunning
                ? notRunningMessage()
                : QStringLiteral("NetworkManager refused to stop the VPN: %1").arg(error.message));
        // Whatever NetworkManager does now, its signals tell.
        self->m_dbus->activeConnection(
            activePath, [self, activePath](const NetworkManagerDBus::ActiveConnectionInfo &info,
                                           const NetworkManagerError &error) {
                if (!self || self->m_activePath != activePath)
                    return;
                if (error)
                    self->tunnelEnded(VpnStateReason::None);
                else
                    self->followActive(activePath, info.vpnState, info.state);
            });
    });
}

// Common end of a tunnel: forget its path and states, announce the reason, set Disconnected, then
// begin a queued start. The reason is announced before the status so that whoever waits for the
// end already knows why.
void NetworkManagerBackend::tunnelEnded(VpnStateReason reason)
{
    m_endRefinement.stop();
    m_activeEndReason = VpnStateReason::Unknown;
    m_activePath.clear();
    m_vpnState = VpnState::Unknown;
    m_activeState = ActiveState::Unknown;
    m_stopWhenUp = false;
    if (reason == VpnStateReason::LoginFailed)
        Q_EMIT loginRefused(adviceFor(reason));
    problemFound(reason == VpnStateReason::NoSecrets && !m_secretProblem.isEmpty()
                     ? m_secretProblem
                     : adviceFor(reason));
    setStatus(Disconnected);
    // Tested after the signals: if a receiver of statusChanged has already started a tunnel,
    // activate() has cleared the flag and no second activation follows.
    if (m_startWhenDown && m_haveProfile)
        activate();
}

// Fetches the tunnel's address and hands it to the watch. Passing done marks a tunnel found
// already up, which must prove itself alive first; setStatus() passes none, as a tunnel that has
// just come up may not have its routes yet.
void NetworkManagerBackend::watchTunnel(std::function<void()> done)
{
    // Has to be read before done is moved into finish below, which leaves done in an unspecified
    // state.
    const bool foundUp = bool(done);
    auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    const QString activePath = m_activePath;
    if (activePath.isEmpty()) {
        finish();
        return;
    }
    QPointer<NetworkManagerBackend> self(this);
    m_dbus->activeConnectionAddress(
        activePath,
        [self, activePath, foundUp, finish](const QString &address, const NetworkManagerError &) {
            // The tunnel changed while the address was being fetched, or there is no usable
            // address: nothing is watched, but done still runs so that a load can complete.
            if (!self || self->m_activePath != activePath || self->m_status != Connected ||
                QHostAddress(address).isNull()) {
                finish();
                return;
            }
            const auto now = self->m_watch->watch(QHostAddress(address));
            // NetworkManager keeps the address on its own link of the VPN: a live tunnel has it on
            // the plugin's link too, and routes from it.
            if (foundUp && now.valid && now.routes == 0 && now.links <= 1) {
                self->tunnelLost(finish);
                return;
            }
            finish();
        });
}

// Ends a tunnel that NetworkManager still calls up. The backend treats it as ended at once and
// does not wait for NetworkManager; done runs on the reply, even if that is an error.
void NetworkManagerBackend::tunnelLost(std::function<void()> done)
{
    // Copied first, because tunnelEnded() clears the member and the deactivation below still needs
    // the path.
    const QString activePath = m_activePath;
    m_watch->stop();
    // The plugin would go on retrying while traffic leaves outside the tunnel: end it.
    m_startWhenDown = false;
    problemFound(tunnelLostMessage());
    // None adds no second message, since the loss has just been reported. With the path cleared,
    // the signals from the deactivation below are ignored.
    tunnelEnded(VpnStateReason::None);
    m_dbus->deactivateConnection(activePath, [done = std::move(done)](const NetworkManagerError &) {
        if (done)
            done();
    });
}

void NetworkManagerBackend::updateStatus()
{
    const Status status = statusFor(m_vpnState, m_activeState, m_status);
    // Asked to stop: the tunnel's last signals before its end must not look like a comeback.
    if (m_status == Disconnecting && status != Disconnected)
        return;
    setStatus(status);
}

void NetworkManagerBackend::onVpnStateChanged(const QString &activePath, VpnState state,
                                              VpnStateReason reason)
{
    // The explicit test for empty matters: while no path is known m_activePath is empty too, and
    // an empty path would pass as a match.
    if (activePath.isEmpty() || activePath != m_activePath)
        return;
    if (state == VpnState::Failed || state == VpnState::Disconnected) {
        // m_vpnState is passed before the new state is stored. reasonFor() needs the state before
        // the end: Connect followed by Failed without a reason means a refused login, which Failed
        // itself would hide.
        tunnelEnded(reasonFor(m_activeEndReason, reason, m_vpnState));
        return;
    }
    m_vpnState = state;
    updateStatus();
}

void NetworkManagerBackend::onActiveStateChanged(const QString &activePath, ActiveState state,
                                                 VpnStateReason reason)
{
    if (activePath.isEmpty() || activePath != m_activePath)
        return;
    m_activeState = state;
    // Not treated as the end yet. The reason is kept and the status stays as it is until the VPN's
    // own signal or the timer calls tunnelEnded().
    if (state == ActiveState::Deactivated) {
        // NetworkManager ends the active connection first; the VPN's own state change right
        // after it may say more (a refused login, missing secrets).
        m_activeEndReason = reason;
        m_endRefinement.start();
        return;
    }
    if (state == ActiveState::Deactivating) {
        // Set directly, whoever began the teardown. From then on updateStatus() accepts nothing
        // but the end.
        setStatus(Disconnecting);
        return;
    }
    updateStatus();
}

// Runs for each start of NetworkManager, which knows neither our agent nor our old object paths.
// The agent is registered anew and the profile looked up again; without a profile loaded earlier
// there is nothing to find.
void NetworkManagerBackend::onManagerAppeared()
{
    registerAgent();
    if (!m_haveProfile)
        return;
    // Object paths are NetworkManager's own per run: find the profile again by its identity.
    QPointer<NetworkManagerBackend> self(this);
    m_dbus->connectionByUuid(m_uuid, [self](const QString &path, const NetworkManagerError &error) {
        if (!self)
            return;
        if (error) {
            // Only NotFound proves that the profile is gone. After another error it still counts
            // as present, but start() refuses as long as its path is empty.
            self->m_haveProfile = error.kind != NetworkManagerError::NotFound;
            if (!self->m_haveProfile)
                self->setStatus(Invalid);
            return;
        }
        // The empty lambda is not the same as passing no function: watchTunnel() sees a set
        // function and so checks a tunnel found up for being dead. An empty std::function would
        // skip that check, and calling it in finish would throw.
        self->adoptConnection(path, [] {});
    });
}

void NetworkManagerBackend::onManagerVanished()
{
    // The registration ended with that NetworkManager, so the destructor must not try to withdraw
    // it.
    m_agentRegistered = false;
    m_connectionPath.clear();
    // No tunnel was up or on its way, so NetworkManager's absence is not announced as a problem; a
    // later start() reports it.
    if (m_activePath.isEmpty() && m_status != Connecting)
        return;
    // Cleared before tunnelEnded(), which would otherwise try to activate a tunnel on a
    // NetworkManager that is gone.
    m_startWhenDown = false;
    problemFound(QStringLiteral("NetworkManager stopped: the VPN cannot be controlled until it "
                                "runs again (systemctl start NetworkManager)."));
    tunnelEnded(VpnStateReason::None);
}

void NetworkManagerBackend::registerAgent()
{
    if (!m_agent->isExported()) {
        // Kept as well as reported: start() refuses with this text until a later registration
        // succeeds and clears it.
        m_agentError = QStringLiteral(
            "The client could not offer NetworkManager its secret agent on the system bus "
            "(is another OrvaneIP running?), so the VPN password cannot be handed over.");
        problemFound(m_agentError);
        return;
    }
    QPointer<NetworkManagerBackend> self(this);
    m_dbus->registerSecretAgent(AgentIdentifier, [self](const NetworkManagerError &error) {
        if (!self)
            return;
        // Tells the destructor whether there is a registration to withdraw.
        self->m_agentRegistered = !error;
        self->m_agentError =
            error
                ? QStringLiteral("NetworkManager did not accept the client's secret agent, so the "
                                 "VPN password cannot be handed over: %1")
                      .arg(error.message)
                : QString();
        self->problemFound(self->m_agentError);
    });
}

// Answers NetworkManager's request for the VPN secret. Each path through it calls done, with the
// secret or with a refusal, so that NetworkManager is not left waiting.
void NetworkManagerBackend::provideSecrets(const QString &uuid, const QString &settingName,
                                           NetworkManagerSecretAgent::SecretsDone done)
{
    // Refused without touching m_secretProblem: a question about someone else's profile must not
    // show up later as the reason our tunnel failed.
    if (uuid != m_uuid || settingName != QLatin1String("vpn")) {
        done(std::nullopt, QStringLiteral("Not a profile of this application."));
        return;
    }
    const auto noSecret = [this, &done](const QString &problem) {
        m_secretProblem = problem;
        done(std::nullopt, QStringLiteral("The secret is not available."));
    };
    if (!m_haveProfile || !m_configuration.protocolConfiguration) {
        noSecret(adviceFor(VpnStateReason::NoSecrets));
        return;
    }
    const VpnProtocolIKEv2 &protocol = *m_configuration.protocolConfiguration;
    const bool sharedSecret = NetworkManagerProfile::usesSharedSecret(protocol);
    const QString item = sharedSecret ? QStringLiteral("PSK") : QStringLiteral("password");
    const QString missing =
        QStringLiteral("The VPN profile's secret \"%1\" is not in the secret store: connect again "
                       "from the client so that it is written anew.")
            .arg(item);
    const QByteArray reference = NetworkManagerProfile::secretReference(protocol);
    // No reference to look up, or no resolver to look it up with: either way the lookup could not
    // give a secret, so the request is refused at once.
    if (reference.isEmpty() || !m_secrets) {
        noSecret(missing);
        return;
    }
    // Looked up now, handed over once, kept nowhere.
    QPointer<NetworkManagerBackend> self(this);
    m_secrets(reference, [self, done, missing](const std::optional<QString> &secret) {
        // done is called even if the backend is gone by now, because the request is still open;
        // only the note for the user needs the living object.
        if (!secret) {
            if (self)
                self->m_secretProblem = missing;
            done(std::nullopt, QStringLiteral("The secret is not available."));
            return;
        }
        done(StringMap{{NetworkManagerProfile::secretKey(), *secret}}, QString());
    });
}
