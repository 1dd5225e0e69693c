// The values NetworkManager's D-Bus interface speaks in, as typed C++: the states of a VPN
// connection and of an active connection, the flags of a secret, and a connection's settings.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace NetworkManager {

// The state of a VPN connection (NMVpnConnectionState).
enum class VpnState : uint {
    Unknown = 0,     // not known yet
    Prepare = 1,     // the VPN plugin is being started
    NeedAuth = 2,    // waiting for the secrets
    Connect = 3,     // negotiating with the server
    IpConfigGet = 4, // the tunnel is up, its addresses are being applied
    Activated = 5,   // traffic goes through the tunnel
    Failed = 6,      // the attempt or the tunnel ended with an error
    Disconnected = 7 // ended normally
};

// Why a VPN connection changed state (NMVpnConnectionStateReason).
enum class VpnStateReason : uint {
    Unknown = 0,
    None = 1,
    UserDisconnected = 2,
    DeviceDisconnected = 3,
    ServiceStopped = 4,
    IpConfigInvalid = 5,
    ConnectTimeout = 6,
    ServiceStartTimeout = 7,
    ServiceStartFailed = 8,
    NoSecrets = 9,
    LoginFailed = 10,
    ConnectionRemoved = 11,
};

// The state of an active connection (NMActiveConnectionState).
enum class ActiveState : uint {
    Unknown = 0,      // not known yet
    Activating = 1,   // being brought up
    Activated = 2,    // up
    Deactivating = 3, // being torn down
    Deactivated = 4   // gone
};

// Who keeps a secret of a profile (NMSettingSecretFlags).
enum class SecretFlag : uint {
    SystemOwned = 0x0, // NetworkManager stores it with the profile, on disk
    AgentOwned = 0x1,  // a user's secret agent keeps it and hands it over on request
    NotSaved = 0x2,    // asked for at every activation, never stored
    NotRequired = 0x4, // may be left out
};

// One connection profile as NetworkManager stores it: setting name -> property -> value.
// String maps (vpn.data, vpn.secrets, user.data) are held as QMap<QString, QString>.
using ConnectionSettings = QMap<QString, QVariantMap>;
using StringMap = QMap<QString, QString>;

inline constexpr const char *StrongswanServiceType = "org.freedesktop.NetworkManager.strongswan";

} // namespace NetworkManager
