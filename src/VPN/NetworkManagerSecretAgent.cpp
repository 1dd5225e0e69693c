/*
 * Answers secret requests on the bus without blocking. GetSecrets checks the caller, parks the
 * call in m_pending under a fresh number and asks m_provider; the callback then reaches answer,
 * which finds the parked call by that number and replies. CancelGetSecrets takes parked calls out
 * and answers them with an error, so a late result finds no entry.
 */
#include "VPN/NetworkManagerSecretAgent.h"

#include "VPN/NetworkManagerDBus.h"

#include <libnm/nm-dbus-interface.h>

#include <QPointer>

using namespace NetworkManager;

namespace {

const QString AgentPath = QStringLiteral(NM_DBUS_PATH_SECRET_AGENT);
const QString NoSecrets = QStringLiteral(NM_DBUS_INTERFACE_SECRET_AGENT ".NoSecrets");
const QString Canceled = QStringLiteral(NM_DBUS_INTERFACE_SECRET_AGENT ".AgentCanceled");
const QString PermissionDenied = QStringLiteral(NM_DBUS_INTERFACE_SECRET_AGENT ".PermissionDenied");

} // namespace

NetworkManagerSecretAgent::NetworkManagerSecretAgent(const QDBusConnection &bus,
                                                     TrustedCaller trustedCaller,
                                                     SecretsProvider provider, QObject *parent)
    : QObject(parent), m_bus(bus), m_trustedCaller(std::move(trustedCaller)),
      m_provider(std::move(provider))
{
    // Qt D-Bus can only deliver calls to slots whose argument types are registered with it, so
    // this comes before the object is exported.
    NetworkManagerDBus::registerTypes();
    m_exported = m_bus.registerObject(AgentPath, this, QDBusConnection::ExportScriptableSlots);
}

NetworkManagerSecretAgent::~NetworkManagerSecretAgent()
{
    // Each parked call is still owed a reply; without one, NetworkManager would wait until its
    // call times out.
    for (const Pending &pending : std::as_const(m_pending))
        m_bus.send(
            pending.request.createErrorReply(Canceled, QStringLiteral("The agent is going away.")));
    if (m_exported)
        m_bus.unregisterObject(AgentPath);
}

// Works only inside a D-Bus call, because message() is the call being handled. On refusal it sends
// the error reply itself, so the caller just returns.
bool NetworkManagerSecretAgent::callerIsTrusted()
{
    // Any process on the system bus can call an agent; only NetworkManager gets secrets.
    const QString trusted = m_trustedCaller ? m_trustedCaller() : QString();
    // Without the empty check, an unknown NetworkManager and a message with no sender name would
    // compare equal.
    if (!trusted.isEmpty() && message().service() == trusted)
        return true;
    sendErrorReply(PermissionDenied, QStringLiteral("Only NetworkManager may ask this agent."));
    return false;
}

ConnectionSettings NetworkManagerSecretAgent::GetSecrets(const ConnectionSettings &connection,
                                                         const QDBusObjectPath &connectionPath,
                                                         const QString &settingName,
                                                         const QStringList &hints, uint flags)
{
    Q_UNUSED(hints)
    Q_UNUSED(flags)
    if (!callerIsTrusted())
        return {};
    const QString uuid =
        connection.value(QStringLiteral("connection")).value(QStringLiteral("uuid")).toString();
    // Keeps Qt from sending the empty map returned below as the answer; the real reply comes from
    // answer.
    setDelayedReply(true);
    const quint64 id = m_nextId++;
    // Parked before the provider runs, since it may call back at once and answer must then find
    // the entry. The message is copied because the call context ends with this method.
    m_pending.append({id, connectionPath.path(), settingName, message()});

    QPointer<NetworkManagerSecretAgent> self(this);
    m_provider(uuid, settingName,
               [self, id](const std::optional<StringMap> &secrets, const QString &reason) {
                   if (self)
                       self->answer(id, secrets, reason);
               });
    return {};
}

void NetworkManagerSecretAgent::answer(quint64 id, const std::optional<StringMap> &secrets,
                                       const QString &reason)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [id](const Pending &p) { return p.id == id; });
    if (it == m_pending.end())
        return; // cancelled meanwhile
    // Copied first, because erasing invalidates the iterator and the request is still needed for
    // the reply.
    const Pending pending = *it;
    m_pending.erase(it);
    if (!secrets) {
        m_bus.send(pending.request.createErrorReply(NoSecrets, reason));
        return;
    }
    // The reply nests as setting, property, string map: for the setting "vpn" it is vpn -> secrets
    // -> the provider's map.
    ConnectionSettings reply;
    reply[pending.settingName] =
        QVariantMap{{QStringLiteral("secrets"), QVariant::fromValue(*secrets)}};
    m_bus.send(pending.request.createReply(QVariant::fromValue(reply)));
}

void NetworkManagerSecretAgent::CancelGetSecrets(const QDBusObjectPath &connectionPath,
                                                 const QString &settingName)
{
    if (!callerIsTrusted())
        return;
    // More than one parked call can match the same path and setting, so the loop goes on after a
    // hit.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->connectionPath == connectionPath.path() && it->settingName == settingName) {
            m_bus.send(it->request.createErrorReply(
                Canceled, QStringLiteral("Cancelled by NetworkManager.")));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

void NetworkManagerSecretAgent::SaveSecrets(const ConnectionSettings &connection,
                                            const QDBusObjectPath &connectionPath)
{
    Q_UNUSED(connection)
    Q_UNUSED(connectionPath)
    // The connector alone writes the VPN secret store; secrets typed elsewhere are not kept.
    callerIsTrusted();
}

// Nothing is deleted here: NetworkManager gets the normal empty reply, any other caller the
// PermissionDenied error.
void NetworkManagerSecretAgent::DeleteSecrets(const ConnectionSettings &connection,
                                              const QDBusObjectPath &connectionPath)
{
    Q_UNUSED(connection)
    Q_UNUSED(connectionPath)
    callerIsTrusted();
}
