// Where the tunnel backends get the profile's secrets: the VPN items of the secret store,
// looked up by the references the profile holds.
#pragma once

#include "VPN/VpnSecretResolver.h"

class VpnStoredSecrets
{
public:
    static VpnSecretResolver resolver();
};
