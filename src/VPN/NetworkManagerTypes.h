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

// Why a VPN connection or an active connection changed state (NMVpnConnectionStateReason; an
// active connection's NMActiveConnectionStateReason uses the same numbers and adds 12 to 14).
enum class VpnStateReason : uint {
    Unknown = 0,              // not said (a refused login arrives so from the strongSwan plugin)
    None = 1,                 // nothing went wrong
    UserDisconnected = 2,     // asked to stop
    DeviceDisconnected = 3,   // the network connection under the VPN went down
    ServiceStopped = 4,       // the VPN plugin stopped
    IpConfigInvalid = 5,      // the plugin handed over no usable addresses
    ConnectTimeout = 6,       // the server did not answer in time
    ServiceStartTimeout = 7,  // the plugin did not start in time
    ServiceStartFailed = 8,   // the plugin did not start, or refused the profile's configuration
    NoSecrets = 9,            // no agent handed over the secrets
    LoginFailed = 10,         // the server refused the login
    ConnectionRemoved = 11,   // the profile was deleted while in use
    DependencyFailed = 12,    // the connection it depends on failed (active connections only)
    DeviceRealizeFailed = 13, // its device could not be created (active connections only)
    DeviceRemoved = 14,       // its device went away (active connections only)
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
