// The application's saved VPN preferences: the profile and its switches.
#pragma once

#include "VPN/VpnProtocolIKEv2.h"

#include <QString>

#include <optional>

struct VpnConfiguration
{
    std::optional<VpnProtocolIKEv2> protocolConfiguration;
    QString localizedDescription; // the profile name the system shows ("Orvane代理")
    bool enabled = false;
    bool onDemandEnabled = false;

    bool operator==(const VpnConfiguration &o) const
    {
        return protocolConfiguration == o.protocolConfiguration &&
               localizedDescription == o.localizedDescription && enabled == o.enabled &&
               onDemandEnabled == o.onDemandEnabled;
    }
};
