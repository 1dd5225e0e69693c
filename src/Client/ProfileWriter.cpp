#include "Client/ProfileWriter.h"

#include "Network/AccountCheckReply.h"
#include "Network/ApiTransport.h"
#include "Network/LoginSession.h"
#include "Network/ReplyEnvelope.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "Storage/KRSaver.h"
#include "Storage/VpnSecretStore.h"

#include <QDebug>
#include <QJsonObject>

#include <memory>

namespace {

const VpnSecretStore &keychain()
{
    static const VpnSecretStore chain;
    return chain;
}

// Stores the item, then continues whatever the store says (a failed store leaves the
// reference unset, which the tunnel reports).
void storeItem(const QString &secret, const QString &identifier, std::function<void()> next)
{
    keychain().storeSecret(secret, identifier, [next](bool) { next(); });
}

} // namespace

ProfileWriter &ProfileWriter::share()
{
    static ProfileWriter connecter;
    return connecter;
}

VpnManager &ProfileWriter::vpnManager() const
{
    return VpnManager::sharedManager();
}

QString ProfileWriter::profilePassword(const QString &accountPassword)
{
    return Encryption::md5String(accountPassword + ServiceSettings::current().passwordSuffix)
        .toLower();
}

QString ProfileWriter::fixedProfilePassword()
{
    return Encryption::md5String(ServiceSettings::current().fixedSeed).toLower();
}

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
    p.remoteIdentifier = serverAddress;
    return p;
}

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

void ProfileWriter::writeProfileAndConnect(const QString &serverAddress, NotVip notVip,
                                           Timeout timeout, Failed failed, CheckError checkError)
{
    // Each step continues in the completion of the one before, in the order of the profile's
    // recipe: password item, load, profile, save, account check.
    KRSaver::share().getPassword([this, serverAddress, notVip, timeout, failed, checkError](
                                     const QString &accountPassword, const QString &error) {
        if (!error.isEmpty())
            qWarning().noquote() << "account password unavailable:" << error;
        storeItem(
            profilePassword(accountPassword),
            QString::fromLatin1(VpnSecretStore::kPasswordIdentifier), [=] {
                vpnManager().loadFromPreferences([=](const QString &loadError) {
                    // A damaged profile holds nothing the user typed: it is written
                    // anew below instead of failing every later connect.
                    if (!loadError.isEmpty())
                        qWarning().noquote() << "configurationInvalid:" << loadError
                                             << "- the profile is written anew";
                    keychain().findReference(
                        QString::fromLatin1(VpnSecretStore::kPasswordIdentifier),
                        [=](const std::optional<QByteArray> &reference) {
                            VpnManager &manager = vpnManager();
                            manager.setProtocolConfiguration(
                                accountProfile(KRSaver::share().getUserName(),
                                               reference.value_or(QByteArray()), serverAddress));
                            manager.setLocalizedDescription(AccountProfileName);
                            manager.setEnabled(true);
                            manager.setOnDemandEnabled(true);
                            manager.saveToPreferences([=](const QString &saveError) {
                                if (!saveError.isEmpty()) {
                                    // The tunnel would start an older profile.
                                    qWarning().noquote() << "VPN profile not saved:" << saveError;
                                    if (checkError)
                                        checkError(
                                            QStringLiteral("the VPN profile was not saved: %1")
                                                .arg(saveError));
                                    return;
                                }
                                checkAccountThenStart(notVip, timeout, failed, checkError);
                            });
                        });
                });
            });
    });
}

void ProfileWriter::checkAccountThenStart(NotVip notVip, Timeout timeout, Failed failed,
                                          CheckError checkError)
{
    auto call = [](const auto &callback, auto &&...args) {
        if (callback)
            callback(args...);
    };
    if (!LoginSession::share().session()) {
        // Without a session the service cannot say yes; nothing is started.
        call(failed, QString());
        return;
    }
    const QJsonObject params{{QStringLiteral("token"), LoginSession::share().getToken()}};
    const quint64 generation = m_startGeneration;
    ApiTransport::share().request<AccountCheckReply>(
        ServiceEndpoints::url(ServiceEndpoints::CheckAccountEnable), params,
        [this, notVip, timeout, failed, call, generation](const AccountCheckReply &answer) {
            const QString code = answer.code.value_or(QString());
            if (code == QLatin1String("1")) {
                if (answer.ret_data && answer.ret_data->s_vip.value_or(false)) {
                    // A disconnect while the service was asked wins over its yes.
                    if (generation == m_startGeneration)
                        startTunnel();
                } else
                    call(notVip);
            } else if (code == QLatin1String("timeout")) {
                call(timeout);
            } else {
                call(failed, answer.msg.value_or(QString()));
            }
        },
        [failed, call](const QString &, const QString &msg) { call(failed, msg); },
        // Without an answer nothing starts: said at once, not after the caller's wait.
        [checkError, call](const RequestError &error) {
            call(checkError, error.localizedDescription());
        },
        [checkError, call](const AccountCheckReply &) {
            call(checkError, QStringLiteral("the service's answer carries no result"));
        });
}

void ProfileWriter::startTunnel()
{
    QString error;
    if (!vpnManager().connection().start(&error))
        vpnManager().reportProblem(error);
}

void ProfileWriter::reconnect(NotVip notVip, Timeout timeout, Failed failed)
{
    // The caller has just asked for a stop and connects again from the disconnected status,
    // with the line it picks then; a start queued behind the teardown would bring back the
    // old line first, whatever the backend does with it.
    if (vpnManager().connection().status() == VpnBackend::Disconnecting) {
        qInfo().noquote() << "VPN start left to the reconnect: the tunnel is still going down";
        return;
    }
    QString error;
    if (!vpnManager().connection().start(&error)) {
        // The caller also reconnects from its own status handler; this start was extra.
        qInfo().noquote() << "VPN start not accepted:" << error;
        return;
    }
    checkAccountThenStart(std::move(notVip), std::move(timeout), std::move(failed));
}

void ProfileWriter::connectFixedProfile()
{
    const QString passwordId = QString::fromLatin1(VpnSecretStore::kPasswordIdentifier);
    const QString pskId = QString::fromLatin1(VpnSecretStore::kSharedSecretIdentifier);
    storeItem(fixedProfilePassword(), passwordId, [=] {
        storeItem(ServiceSettings::current().fixedSharedSecret, pskId, [=] {
            vpnManager().loadFromPreferences([=](const QString &) {
                keychain().findReference(
                    passwordId, [=](const std::optional<QByteArray> &password) {
                        keychain().findReference(
                            pskId, [=](const std::optional<QByteArray> &psk) {
                                VpnManager &manager = vpnManager();
                                manager.setProtocolConfiguration(fixedProfile(
                                    password.value_or(QByteArray()), psk.value_or(QByteArray())));
                                manager.setLocalizedDescription(FixedProfileName);
                                manager.setEnabled(true);
                                manager.setOnDemandEnabled(true);
                                manager.saveToPreferences(
                                    [this](const QString &) { startTunnel(); });
                            });
                    });
            });
        });
    });
}
