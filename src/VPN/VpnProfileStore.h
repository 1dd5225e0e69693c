// Keeps the application's VPN preferences (profile, name, switches) in a file of the data
// directory, so the profile survives a restart as the platform's preferences would.
#pragma once

#include "VPN/VpnConfiguration.h"

#include <QString>

#include <optional>

class VpnProfileStore
{
public:
    // fileName is relative to the data directory ("vpn-profile.json").
    explicit VpnProfileStore(QString fileName = QStringLiteral("vpn-profile.json"));

    // The saved preferences; an empty configuration when nothing was saved yet. On a file that
    // cannot be read or parsed returns nothing and sets error.
    std::optional<VpnConfiguration> read(QString *error) const;
    // Writes atomically; false with error set when the file cannot be written.
    bool write(const VpnConfiguration &configuration, QString *error) const;
    // The saved profile a start can use; nothing, with why in words a user can act on, when
    // the preferences cannot be read, hold no profile with a server, or are disabled.
    std::optional<VpnProtocolIKEv2> startableProfile(QString *error) const;
    QString filePath() const;

private:
    QString m_fileName;
};
