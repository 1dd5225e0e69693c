/*
 * Holds the VPN preferences in memory and owns the backend that loads, saves and runs them. The
 * setters change only the copy in memory: saveToPreferences() hands it to the backend and
 * loadFromPreferences() refills it. Backend signals enter through the connections made in
 * setBackend() and leave as this object's own signals, with the HTTP connections restarted when
 * the route changes. Without a backend, load and save still complete, with the reason kept in
 * m_backendError.
 */
#include "VPN/VpnManager.h"

#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Platform/UserNotice.h"
#include "VPN/NetworkManagerBackend.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/StrongSwanBackend.h"
#include "VPN/VpnStoredSecrets.h"

#include <QFileInfo>
#include <QPointer>

VpnManager &VpnManager::sharedManager()
{
    static VpnManager manager;
    // Only the shared manager picks its backend from the settings; one constructed directly has
    // none until setBackend() is called.
    manager.ensureBackend();
    return manager;
}

VpnManager::VpnManager(QObject *parent) : QObject(parent) {}

VpnManager::~VpnManager()
{
    // The connection must not reach a backend that is going away.
    m_connection.setBackend(nullptr, QString());
}

void VpnManager::ensureBackend()
{
    // Also true after a failed choice, so the failure is not retried on later calls and its text
    // stays in m_backendError.
    if (m_backendChosen)
        return;
    QString error;
    auto backend = createBackend(ServiceSettings::current().vpnBackend, &error);
    setBackend(std::move(backend), error);
}

std::unique_ptr<VpnBackend> VpnManager::createBackend(const QString &kind, QString *error)
{
    auto fail = [error](const QString &text) -> std::unique_ptr<VpnBackend> {
        if (error)
            *error = text;
        return nullptr;
    };
    // A backend asked for by name is built without looking for its service; only "auto" probes.
    if (kind == QLatin1String("simulated"))
        return std::make_unique<SimulatedBackend>();
    if (kind == QLatin1String("strongswan"))
        return std::make_unique<StrongSwanBackend>(VpnStoredSecrets::resolver());
    if (kind == QLatin1String("networkmanager")) {
        return std::make_unique<NetworkManagerBackend>();
    }
    // An empty setting counts as "auto". NetworkManager is preferred, and strongSwan is taken only
    // when its control socket exists.
    if (kind == QLatin1String("auto") || kind.isEmpty()) {
        if (NetworkManagerBackend::isAvailable())
            return std::make_unique<NetworkManagerBackend>();
        const QString socket = StrongSwanBackend::socketPath();
        if (QFileInfo::exists(socket))
            return std::make_unique<StrongSwanBackend>(VpnStoredSecrets::resolver());
        return fail(QStringLiteral("no VPN service found: NetworkManager is not running on the "
                                   "system bus and strongSwan's control socket %1 does not exist. "
                                   "Start NetworkManager (with its strongSwan plugin) or charon, "
                                   "or set [vpn] backend and strongswan_socket")
                        .arg(socket));
    }
    return fail(QStringLiteral("unknown [vpn] backend \"%1\": use networkmanager, strongswan, "
                               "simulated or auto")
                    .arg(kind));
}

void VpnManager::setBackend(std::unique_ptr<VpnBackend> backend, const QString &error)
{
    // Set before the status signal below, so a slot that calls sharedManager() does not choose a
    // backend again.
    m_backendChosen = true;
    // Cut off first, because the assignment below destroys the old backend and nothing it still
    // emits may reach this manager.
    if (m_backend)
        m_backend->disconnect(this);
    m_backend = std::move(backend);
    m_backendError = m_backend ? QString() : error;
    m_connection.setBackend(m_backend.get(), m_backendError);
    if (m_backend) {
        connect(m_backend.get(), &VpnBackend::statusChanged, this,
                &VpnManager::backendStatusChanged);
        connect(m_backend.get(), &VpnBackend::problem, this, &VpnManager::reportProblem);
        // The status stays Connected during a replacement, so backendStatusChanged() would see no
        // change; the HTTP connections are restarted here instead.
        connect(m_backend.get(), &VpnBackend::replaced, this, [this] {
            // The old tunnel's address is on its way out: so are the connections made over it.
            HttpClient::shared().restartConnections();
            Q_EMIT tunnelReplaced();
        });
        connect(m_backend.get(), &VpnBackend::replaceFailed, this, &VpnManager::replaceFailed);
        connect(m_backend.get(), &VpnBackend::loginRefused, this, &VpnManager::loginRefused);
    }
    // The new backend may already be in another state than the old one; the comparison with
    // m_lastStatus decides whether observers hear of it.
    backendStatusChanged();
}

void VpnManager::reportProblem(const QString &message)
{
    if (message.isEmpty())
        return;
    UserNotice::show(message);
    Q_EMIT problem(message);
}

void VpnManager::backendStatusChanged()
{
    const VpnBackend::Status status = m_connection.status();
    // Backends may repeat a state (an event and a query saying the same); observers see one
    // notification per change.
    if (status == m_lastStatus)
        return;
    const VpnBackend::Status previous = m_lastStatus;
    // Stored before the signal, so a slot that triggers another status report compares with the
    // new state.
    m_lastStatus = status;
    // Only a tunnel's coming or going moves the path out of the machine (its address and
    // routes): a pooled connection of the old path would take the next request into a dead
    // end. A profile saved or a negotiation begun or refused changes no route, and ending the
    // account check then would refuse the connect it belongs to.
    const auto carriesTraffic = [](VpnBackend::Status s) {
        return s == VpnBackend::Connected || s == VpnBackend::Reasserting ||
               s == VpnBackend::Disconnecting;
    };
    // Invalid to Connected restarts with true, and Connected to Disconnecting with false.
    // Disconnecting to Invalid still restarts, because the previous state counts too.
    if (carriesTraffic(previous) || carriesTraffic(status))
        HttpClient::shared().restartConnections(status == VpnBackend::Connected);
    Q_EMIT statusChanged(status);
}

void VpnManager::refreshStatus(std::function<void()> done)
{
    if (!m_backend) {
        // Queued, so done does not run inside this call, and it is dropped if the manager is
        // destroyed first.
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
        return;
    }
    m_backend->refresh(std::move(done));
}

void VpnManager::loadFromPreferences(Completion completion)
{
    if (!m_backend) {
        // Copied, because setBackend() may change m_backendError before the queued call runs.
        const QString error = m_backendError;
        QMetaObject::invokeMethod(
            this, [completion, error] { completion(error); }, Qt::QueuedConnection);
        return;
    }
    // The load may finish after the manager is gone; completion is called even then, only the
    // fields are left alone.
    QPointer<VpnManager> self(this);
    m_backend->load(
        [self, completion](const VpnConfiguration &configuration, const QString &error) {
            if (self && error.isEmpty())
                self->m_configuration = configuration;
            completion(error);
        });
}

void VpnManager::saveToPreferences(Completion completion)
{
    if (!m_backend) {
        const QString error = m_backendError;
        QMetaObject::invokeMethod(
            this, [completion, error] { completion(error); }, Qt::QueuedConnection);
        return;
    }
    m_backend->save(m_configuration, std::move(completion));
}

// The reference points into m_configuration, so a later set or successful load changes what it
// shows.
const std::optional<VpnProtocolIKEv2> &VpnManager::protocolConfiguration() const
{
    return m_configuration.protocolConfiguration;
}

void VpnManager::setProtocolConfiguration(const std::optional<VpnProtocolIKEv2> &protocol)
{
    m_configuration.protocolConfiguration = protocol;
}

QString VpnManager::localizedDescription() const
{
    return m_configuration.localizedDescription;
}

void VpnManager::setLocalizedDescription(const QString &description)
{
    m_configuration.localizedDescription = description;
}

bool VpnManager::isEnabled() const
{
    return m_configuration.enabled;
}

void VpnManager::setEnabled(bool enabled)
{
    m_configuration.enabled = enabled;
}

bool VpnManager::isOnDemandEnabled() const
{
    return m_configuration.onDemandEnabled;
}

void VpnManager::setOnDemandEnabled(bool enabled)
{
    m_configuration.onDemandEnabled = enabled;
}
