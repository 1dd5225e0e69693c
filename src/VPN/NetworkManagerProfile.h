// The application's IKEv2 profile written as a NetworkManager connection of the strongSwan
// plugin, and read back from one, so that the preferences live where the system keeps VPNs.
#pragma once

#include "VPN/NetworkManagerTypes.h"
#include "VPN/VpnConfiguration.h"

#include <QByteArray>
#include <QString>

#include <optional>

class NetworkManagerProfile
{
public:
    // The settings of the connection for configuration, owned by user (only that user may see
    // and start it). They hold no secret: the secrets are agent-owned and handed over by
    // our secret agent when the tunnel starts.
    static NetworkManager::ConnectionSettings settingsFor(const VpnConfiguration &configuration,
                                                          const QString &uuid, const QString &user,
                                                          const QString &caCertificate);
    // The configuration stored in a connection; nothing when it is not a strongSwan VPN.
    static std::optional<VpnConfiguration>
    configurationFrom(const NetworkManager::ConnectionSettings &settings);

    // The fixed identity of the application's one profile for user, stable across restarts.
    static QString uuidFor(const QString &user);
    // The login name of this process's user.
    static QString currentUser();

    // The fixed profile authenticates the server by the shared secret, the account one by
    // certificate.
    static bool usesSharedSecret(const VpnProtocolIKEv2 &protocol);
    // The reference of the one secret the plugin asks for ("password": the EAP password, or
    // the pre-shared key of the fixed profile).
    static QByteArray secretReference(const VpnProtocolIKEv2 &protocol);
    // The key of that secret in vpn.secrets.
    static QString secretKey();

    // The string map stored under setting/key; empty when absent.
    static NetworkManager::StringMap stringMap(const NetworkManager::ConnectionSettings &settings,
                                               const QString &setting, const QString &key);
};
