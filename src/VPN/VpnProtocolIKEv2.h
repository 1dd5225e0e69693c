// The IKEv2 settings of the application's one VPN profile, as the connector writes them.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct VpnProtocolIKEv2
{
    QString username;
    QByteArray passwordReference; // secret-store reference of the "password" item; empty: none
    QString serverAddress;
    QByteArray sharedSecretReference; // reference of the "PSK" item; empty: not set
    int authenticationMethod = 0;     // 0: none (the server is checked by certificate or the PSK)
    bool useExtendedAuthentication = true; // EAP user name and password
    QString remoteIdentifier;
    std::optional<bool> disconnectOnSleep; // absent: the platform default

    bool operator==(const VpnProtocolIKEv2 &o) const
    {
        return username == o.username && passwordReference == o.passwordReference &&
               serverAddress == o.serverAddress &&
               sharedSecretReference == o.sharedSecretReference &&
               authenticationMethod == o.authenticationMethod &&
               useExtendedAuthentication == o.useExtendedAuthentication &&
               remoteIdentifier == o.remoteIdentifier && disconnectOnSleep == o.disconnectOnSleep;
    }
};
