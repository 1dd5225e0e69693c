// The only writer of the application's VPN profile: stores the profile password, writes the
// IKEv2 profile for a line, saves it, and lets the service's account check decide whether the
// tunnel starts. It reports the check's outcomes; the tunnel's status is the manager's.
#pragma once

#include "VPN/VpnManager.h"
#include "VPN/VpnProtocolIKEv2.h"

#include <QObject>
#include <QString>

#include <functional>

class ProfileWriter : public QObject
{
    Q_OBJECT
public:
    using NotVip = std::function<void()>;
    using Timeout = std::function<void()>;
    using Failed = std::function<void(const QString &msg)>;
    // The account check could not be made or understood (no answer, an error status, an answer
    // that is not the check's), or the profile could not be saved: why, for the console.
    using CheckError = std::function<void(const QString &why)>;

    // The profile names the system shows for the two variants.
    static inline const QString AccountProfileName = QStringLiteral("Orvane代理");
    static inline const QString FixedProfileName = QStringLiteral("Quessa代理");

    // The shared connector, created on first use.
    static ProfileWriter &share();

    // The shared manager every operation works on.
    VpnManager &vpnManager() const;

    // Writes the account-bound profile for serverAddress (a line's ip_num), then runs the
    // account check. Returns at once.
    void writeProfileAndConnect(const QString &serverAddress, NotVip notVip, Timeout timeout,
                                Failed failed, CheckError checkError = {});
    // Starts the tunnel with the stored profile, then runs the account check.
    void reconnect(NotVip notVip, Timeout timeout, Failed failed);
    // Writes the fixed profile from the settings and starts it without an account check.
    void connectFixedProfile();
    // A user's disconnect: an account check still under way no longer starts the tunnel.
    void cancelPendingStart() { ++m_startGeneration; }

    // The account-bound profile password: lower-case MD5 of the account password followed by
    // the password suffix.
    static QString profilePassword(const QString &accountPassword);
    // The fixed profile's password: lower-case MD5 of the fixed seed.
    static QString fixedProfilePassword();
    // The profiles as the table of the two variants has them.
    static VpnProtocolIKEv2 accountProfile(const QString &username,
                                           const QByteArray &passwordReference,
                                           const QString &serverAddress);
    static VpnProtocolIKEv2 fixedProfile(const QByteArray &passwordReference,
                                         const QByteArray &sharedSecretReference);

private:
    ProfileWriter() = default;
    // The account check; starts the tunnel with the stored profile when allowed.
    void checkAccountThenStart(NotVip notVip, Timeout timeout, Failed failed,
                               CheckError checkError = {});
    void startTunnel();

    // Raised by each cancel; an answer to an older check starts nothing.
    quint64 m_startGeneration = 0;
};
