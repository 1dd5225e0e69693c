// The only writer of the application's VPN profile: stores the profile's secrets, writes the
// IKEv2 profile for a line (or the fixed profile of the settings) and saves it. It starts
// nothing; whether and how the tunnel comes up is the tunnel change's (TunnelChange).
#pragma once

#include "VPN/VpnManager.h"
#include "VPN/VpnProtocolIKEv2.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ProfileWriter : public QObject
{
    Q_OBJECT
public:
    // error is empty when the profile was saved.
    using Done = std::function<void(const QString &error)>;

    // The profile names the system shows for the two variants.
    static inline const QString AccountProfileName = QStringLiteral("Orvane代理");
    static inline const QString FixedProfileName = QStringLiteral("Quessa代理");

    // The shared writer, created on first use.
    static ProfileWriter &share();

    // The shared manager every operation works on.
    VpnManager &vpnManager() const;

    // Writes and saves the account-bound profile for serverAddress (a line's ip_num).
    void writeAccountProfile(const QString &serverAddress, Done done);
    // Writes and saves the fixed profile of the settings.
    void writeFixedProfile(Done done);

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
    // One write, step by step: its secrets, the load of the saved preferences, the references
    // of the secrets, the profile saved.
    struct Job
    {
        bool fixed = false;
        QString serverAddress;
        QString password;
        QByteArray passwordReference;
        QByteArray sharedSecretReference;
        Done done;
    };
    using JobPtr = std::shared_ptr<Job>;

    ProfileWriter() = default;
    void readAccountPassword(const JobPtr &job);
    void storeSecrets(const JobPtr &job);
    void loadSaved(const JobPtr &job);
    void findReferences(const JobPtr &job);
    void save(const JobPtr &job);
};
