// Our secret agent on the system bus: NetworkManager asks it for the VPN secrets when the
// tunnel starts, and it answers from the VPN secret store, to NetworkManager alone.
#pragma once

#include "VPN/NetworkManagerTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class NetworkManagerSecretAgent : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.SecretAgent")
public:
    // Answers with the secrets of one setting of the connection with uuid, or nothing and a
    // reason (never containing a secret) when they cannot be given.
    using SecretsDone = std::function<void(const std::optional<NetworkManager::StringMap> &secrets,
                                           const QString &reason)>;
    using SecretsProvider =
        std::function<void(const QString &uuid, const QString &settingName, SecretsDone done)>;
    // Who may ask: the unique bus name of the running NetworkManager (empty: nobody).
    using TrustedCaller = std::function<QString()>;

    NetworkManagerSecretAgent(const QDBusConnection &bus, TrustedCaller trustedCaller,
                              SecretsProvider provider, QObject *parent = nullptr);
    ~NetworkManagerSecretAgent() override;

    // Whether the agent's object is on the bus.
    bool isExported() const { return m_exported; }

public Q_SLOTS:
    // The SecretAgent interface as NetworkManager calls it.
    Q_SCRIPTABLE NetworkManager::ConnectionSettings
    GetSecrets(const NetworkManager::ConnectionSettings &connection,
               const QDBusObjectPath &connectionPath, const QString &settingName,
               const QStringList &hints, uint flags);
    Q_SCRIPTABLE void CancelGetSecrets(const QDBusObjectPath &connectionPath,
                                       const QString &settingName);
    Q_SCRIPTABLE void SaveSecrets(const NetworkManager::ConnectionSettings &connection,
                                  const QDBusObjectPath &connectionPath);
    Q_SCRIPTABLE void DeleteSecrets(const NetworkManager::ConnectionSettings &connection,
                                    const QDBusObjectPath &connectionPath);

private:
    struct Pending
    {
        quint64 id;
        QString connectionPath;
        QString settingName;
        QDBusMessage request;
    };
    bool callerIsTrusted();
    void answer(quint64 id, const std::optional<NetworkManager::StringMap> &secrets,
                const QString &reason);

    QDBusConnection m_bus;
    TrustedCaller m_trustedCaller;
    SecretsProvider m_provider;
    QList<Pending> m_pending;
    quint64 m_nextId = 1;
    bool m_exported = false;
};
