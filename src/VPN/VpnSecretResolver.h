// Turns a secret-store reference of a VPN profile into the secret at the moment a tunnel
// starts, so no backend keeps a secret longer than the start needs it.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Calls done (on the main thread) with the secret, or nothing when the reference is unknown.
using VpnSecretResolver = std::function<void(
    const QByteArray &reference, std::function<void(const std::optional<QString> &secret)> done)>;
