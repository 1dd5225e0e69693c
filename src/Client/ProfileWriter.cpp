/*
 * Writes the VPN profile as a chain of callbacks that pass along one Job. An account write first
 * reads the account password, while a fixed write computes its password at once; both then run
 * through storeSecrets, loadSaved, findReferences and save. The secrets are stored before their
 * references are looked up, because the profile carries references and not the secrets themselves.
 * Each callback captures the Job's shared pointer, which keeps it alive between the steps. Trouble
 * before the save does not stop the chain, and done hears the save's outcome.
 */
#include "Client/ProfileWriter.h"

#include "Network/LoginSession.h"
#include "Platform/ServiceSettings.h"
#include "Storage/AccountPassword.h"
#include "Storage/Encryption.h"
#include "Storage/Settings.h"
#include "Storage/VpnSecretStore.h"

#include <QDebug>

namespace {

const VpnSecretStore &keychain()
{
    // Built on first use and kept until the program ends, so a store operation that is still
    // waiting for its callback does not outlive the store it was called on.
    static const VpnSecretStore chain;
    return chain;
}

} // namespace

ProfileWriter &ProfileWriter::share()
{
    static ProfileWriter writer;
    return writer;
}

VpnManager &ProfileWriter::vpnManager() const
{
    return VpnManager::sharedManager();
}

QString ProfileWriter::profilePassword(const QString &accountPassword)
{
    // The two parts are joined without a separator: password "abc" and suffix "xy" are hashed as
    // "abcxy". Lower-casing applies to the digest, so the case of the password still matters.
    return Encryption::md5String(accountPassword + ServiceSettings::current().passwordSuffix)
        .toLower();
}

QString ProfileWriter::fixedProfilePassword()
{
    return Encryption::md5String(ServiceSettings::current().fixedSeed).toLower();
}

// Works from its arguments alone. The shared secret reference and the sleep rule are not set here
// and keep the defaults of VpnProtocolIKEv2.
VpnProtocolIKEv2 ProfileWriter::accountProfile(const QString &username,
                                               const QByteArray &passwordReference,
                                               const QString &serverAddress)
{
    // A new object every time: nothing of an earlier profile (shared secret, sleep rule)
    // survives.
    VpnProtocolIKEv2 p;
    p.username = username;
    p.passwordReference = passwordReference;
    p.serverAddress = serverAddress;
    p.authenticationMethod = 0;
    p.useExtendedAuthentication = true;
    // The identity expected of the server is its address, so the two must change together;
    // fixedProfile follows the same rule.
    p.remoteIdentifier = serverAddress;
    return p;
}

// Takes the user name and server from the settings. Unlike the account profile it carries a shared
// secret reference and switches disconnecting on sleep off.
VpnProtocolIKEv2 ProfileWriter::fixedProfile(const QByteArray &passwordReference,
                                             const QByteArray &sharedSecretReference)
{
    const ServiceSettings &s = ServiceSettings::current();
    VpnProtocolIKEv2 p;
    p.username = s.fixedUsername;
    p.passwordReference = passwordReference;
    p.serverAddress = s.fixedServerAddress;
    p.sharedSecretReference = sharedSecretReference;
    p.authenticationMethod = 0;
    p.useExtendedAuthentication = true;
    p.remoteIdentifier = s.fixedServerAddress;
    p.disconnectOnSleep = false;
    return p;
}

void ProfileWriter::writeAccountProfile(const QString &serverAddress, Done done)
{
    auto job = std::make_shared<Job>();
    job->serverAddress = serverAddress;
    job->done = std::move(done);
    readAccountPassword(job);
}

void ProfileWriter::writeFixedProfile(Done done)
{
    auto job = std::make_shared<Job>();
    // The flag decides each later fork: whether a second secret is stored and looked up, and which
    // profile and name are saved. serverAddress stays empty, since fixedProfile takes the address
    // from the settings.
    job->fixed = true;
    job->password = fixedProfilePassword();
    job->done = std::move(done);
    storeSecrets(job);
}

void ProfileWriter::readAccountPassword(const JobPtr &job)
{
    AccountPassword::read([this, job](const QString &accountPassword, const QString &error) {
        // Without it the profile still gets the suffix's digest; the server refuses that.
        if (!error.isEmpty())
            qWarning().noquote() << "account password unavailable:" << error;
        job->password = profilePassword(accountPassword);
        // The next step starts inside the callback because the password does not exist before it;
        // on an error the chain goes on all the same.
        storeSecrets(job);
    });
}

void ProfileWriter::storeSecrets(const JobPtr &job)
{
    // A store that fails leaves the reference unset, which the tunnel reports at its start.
    const QString passwordId = QString::fromLatin1(VpnSecretStore::kPasswordIdentifier);
    // Both variants keep their password under the same identifier. The fixed variant stores its
    // shared secret after the first store has reported, so loadSaved runs once, when nothing is
    // left to store.
    keychain().storeSecret(job->password, passwordId, [this, job](bool) {
        if (!job->fixed) {
            loadSaved(job);
            return;
        }
        keychain().storeSecret(ServiceSettings::current().fixedSharedSecret,
                               QString::fromLatin1(VpnSecretStore::kSharedSecretIdentifier),
                               [this, job](bool) { loadSaved(job); });
    });
}

void ProfileWriter::loadSaved(const JobPtr &job)
{
    vpnManager().loadFromPreferences([this, job](const QString &loadError) {
        // A damaged profile holds nothing the user typed: it is written anew instead of
        // failing every later connect.
        if (!loadError.isEmpty())
            qWarning().noquote() << "configurationInvalid:" << loadError
                                 << "- the profile is written anew";
        // Reached with or without a load error, since save replaces the protocol configuration in
        // either case.
        findReferences(job);
    });
}

void ProfileWriter::findReferences(const JobPtr &job)
{
    // The store's callback hands over just a success flag, so the reference has to be fetched by
    // identifier in a step of its own.
    keychain().findReference(QString::fromLatin1(VpnSecretStore::kPasswordIdentifier),
                             [this, job](const std::optional<QByteArray> &reference) {
                                 // A missing reference becomes an empty array, and the profile is
                                 // still written.
                                 job->passwordReference = reference.value_or(QByteArray());
                                 if (!job->fixed) {
                                     save(job);
                                     return;
                                 }
                                 keychain().findReference(
                                     QString::fromLatin1(VpnSecretStore::kSharedSecretIdentifier),
                                     [this, job](const std::optional<QByteArray> &psk) {
                                         job->sharedSecretReference = psk.value_or(QByteArray());
                                         save(job);
                                     });
                             });
}

void ProfileWriter::save(const JobPtr &job)
{
    // The account name is read now, at the end of the chain, whereas the server address is the one
    // given when the write began.
    VpnManager &manager = vpnManager();
    // The profile is written whole each time: nothing of an earlier one survives.
    manager.setProtocolConfiguration(
        job->fixed ? fixedProfile(job->passwordReference, job->sharedSecretReference)
                   : accountProfile(LoginSession::share().accountName(), job->passwordReference,
                                    job->serverAddress));
    manager.setLocalizedDescription(job->fixed ? FixedProfileName : AccountProfileName);
    manager.setEnabled(true);
    manager.setOnDemandEnabled(true);
    // The setters above come first because this call is what stores their values.
    manager.saveToPreferences([job](const QString &saveError) {
        // Unsaved, a start would bring up an older profile.
        if (!saveError.isEmpty())
            qWarning().noquote() << "VPN profile not saved:" << saveError;
        // Runs on success too, with an empty error. The caller must have passed a callable, as
        // invoking an empty std::function throws.
        job->done(saveError);
    });
}
