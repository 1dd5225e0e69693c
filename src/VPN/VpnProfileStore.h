// Keeps the application's VPN preferences (profile, name, switches) in a file of the data
// directory, so the profile survives a restart as the platform's preferences would.
#pragma once

#include "VPN/VpnConfiguration.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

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
    // A backend's load and save: the file is read or written now and completion runs later on
    // context's thread, as the platform's completions do. A load that cannot read hands over
    // an empty configuration with the reason; save answers whether the file was written.
    void load(QObject *context,
              std::function<void(const VpnConfiguration &, const QString &error)> completion) const;
    bool save(QObject *context, const VpnConfiguration &configuration,
              std::function<void(const QString &error)> completion) const;
    // The saved profile a start can use; nothing, with why in words a user can act on, when
    // the preferences cannot be read, hold no profile with a server, or are disabled.
    std::optional<VpnProtocolIKEv2> startableProfile(QString *error) const;
    QString filePath() const;

private:
    QString m_fileName;
};
