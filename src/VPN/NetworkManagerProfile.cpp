/*
 * Translates between a VpnConfiguration and the nested settings map of a NetworkManager VPN
 * profile, without any D-Bus call of its own. settingsFor() puts what the plugin understands into
 * vpn.data and the remaining values into user.data; configurationFrom() joins the two again, so a
 * key changed in one has to change in the other. Only references to secrets are written, never the
 * secrets. The remaining functions settle the profile's identity and which secret belongs to it.
 */
#include "VPN/NetworkManagerProfile.h"

#include <QStringList>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

using namespace NetworkManager;

namespace {

// Keys of the "user" setting: values of the application that the plugin has no place for.
const QString UserEnabled = QStringLiteral("org.orvaneip.enabled");
// These names are a stored format. Renaming one makes profiles already written read back as if the
// key were missing.
const QString UserOnDemand = QStringLiteral("org.orvaneip.on-demand");
const QString UserPasswordReference = QStringLiteral("org.orvaneip.password-reference");
const QString UserSharedSecretReference = QStringLiteral("org.orvaneip.shared-secret-reference");
const QString UserAuthenticationMethod = QStringLiteral("org.orvaneip.authentication-method");
const QString UserExtendedAuthentication = QStringLiteral("org.orvaneip.extended-authentication");
const QString UserDisconnectOnSleep = QStringLiteral("org.orvaneip.disconnect-on-sleep");

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The fallback covers only a missing key. A value other than exactly "yes" is false, even where
// the fallback is true.
bool isYes(const StringMap &map, const QString &key, bool fallback)
{
    if (!map.contains(key))
        return fallback;
    return map.value(key) == QLatin1String("yes");
}

// References may hold any bytes; user.data takes text.
QString encodeReference(const QByteArray &reference)
{
    // The URL alphabet is used on both sides: the bytes FB FF become "-_8=" here, where standard
    // Base64 would give "+/8=".
    return QString::fromLatin1(reference.toBase64(QByteArray::Base64UrlEncoding));
}

// A missing key arrives as empty text and decodes to an empty reference, which means none is set.
QByteArray decodeReference(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
}

} // namespace

ConnectionSettings NetworkManagerProfile::settingsFor(const VpnConfiguration &configuration,
                                                      const QString &uuid, const QString &user,
                                                      const QString &caCertificate)
{
    // A configuration without a protocol is written with the default values, and reads back with a
    // protocol present.
    const VpnProtocolIKEv2 protocol =
        configuration.protocolConfiguration.value_or(VpnProtocolIKEv2());
    const bool sharedSecret = usesSharedSecret(protocol);

    ConnectionSettings settings;
    // An empty description is stored as "OrvaneIP" and comes back as that text. The permissions
    // entry limits the profile to the given user.
    settings[QStringLiteral("connection")] = QVariantMap{
        {QStringLiteral("id"), configuration.localizedDescription.isEmpty()
                                   ? QStringLiteral("OrvaneIP")
                                   : configuration.localizedDescription},
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("type"), QStringLiteral("vpn")},
        // The connection cycle decides when the tunnel comes up, never NetworkManager.
        {QStringLiteral("autoconnect"), false},
        {QStringLiteral("permissions"), QStringList{QStringLiteral("user:") + user}},
    };

    // The AgentOwned flag makes NetworkManager ask a secret agent for the password instead of
    // storing it. It applies to both methods, since psk and eap share the "password" key.
    StringMap data{
        {QStringLiteral("address"), protocol.serverAddress},
        {QStringLiteral("user"), protocol.username},
        {QStringLiteral("method"), sharedSecret ? QStringLiteral("psk") : QStringLiteral("eap")},
        // Ask for an inner address: all traffic then leaves through the tunnel.
        {QStringLiteral("virtual"), QStringLiteral("yes")},
        {QStringLiteral("encap"), QStringLiteral("no")},
        {QStringLiteral("ipcomp"), QStringLiteral("no")},
        {QStringLiteral("proposal"), QStringLiteral("no")},
        {QStringLiteral("password-flags"), QString::number(uint(SecretFlag::AgentOwned))},
    };
    if (!protocol.remoteIdentifier.isEmpty())
        data.insert(QStringLiteral("remote-identity"), protocol.remoteIdentifier);
    // The account profile trusts the server by certificate: the configured CA, else the
    // system's store (the plugin's behaviour without a certificate).
    if (!sharedSecret && !caCertificate.isEmpty())
        data.insert(QStringLiteral("certificate"), caCertificate);
    settings[QStringLiteral("vpn")] = QVariantMap{
        {QStringLiteral("service-type"), QString::fromLatin1(StrongswanServiceType)},
        {QStringLiteral("data"), QVariant::fromValue(data)},
    };

    StringMap own{
        {UserEnabled, yesNo(configuration.enabled)},
        {UserOnDemand, yesNo(configuration.onDemandEnabled)},
        {UserAuthenticationMethod, QString::number(protocol.authenticationMethod)},
        {UserExtendedAuthentication, yesNo(protocol.useExtendedAuthentication)},
    };
    if (!protocol.passwordReference.isEmpty())
        own.insert(UserPasswordReference, encodeReference(protocol.passwordReference));
    if (!protocol.sharedSecretReference.isEmpty())
        own.insert(UserSharedSecretReference, encodeReference(protocol.sharedSecretReference));
    // An optional with three states: unset writes no key, so reading can tell it from an explicit
    // "no".
    if (protocol.disconnectOnSleep)
        own.insert(UserDisconnectOnSleep, yesNo(*protocol.disconnectOnSleep));
    settings[QStringLiteral("user")] =
        QVariantMap{{QStringLiteral("data"), QVariant::fromValue(own)}};

    settings[QStringLiteral("ipv4")] =
        QVariantMap{{QStringLiteral("method"), QStringLiteral("auto")}};
    settings[QStringLiteral("ipv6")] =
        QVariantMap{{QStringLiteral("method"), QStringLiteral("auto")}};
    return settings;
}

std::optional<VpnConfiguration>
NetworkManagerProfile::configurationFrom(const ConnectionSettings &settings)
{
    // Another service type is the only reason for no result; other missing values fall back to
    // defaults.
    const QVariantMap vpn = settings.value(QStringLiteral("vpn"));
    if (vpn.value(QStringLiteral("service-type")).toString() !=
        QLatin1String(StrongswanServiceType))
        return std::nullopt;
    const StringMap data = stringMap(settings, QStringLiteral("vpn"), QStringLiteral("data"));
    const StringMap own = stringMap(settings, QStringLiteral("user"), QStringLiteral("data"));

    VpnProtocolIKEv2 protocol;
    protocol.username = data.value(QStringLiteral("user"));
    protocol.serverAddress = data.value(QStringLiteral("address"));
    protocol.remoteIdentifier = data.value(QStringLiteral("remote-identity"));
    protocol.passwordReference = decodeReference(own.value(UserPasswordReference));
    protocol.sharedSecretReference = decodeReference(own.value(UserSharedSecretReference));
    // Text that is not a number also gives 0, the same as a missing key.
    protocol.authenticationMethod =
        own.value(UserAuthenticationMethod, QStringLiteral("0")).toInt();
    // Missing means true here, unlike the other switches.
    protocol.useExtendedAuthentication = isYes(own, UserExtendedAuthentication, true);
    if (own.contains(UserDisconnectOnSleep))
        protocol.disconnectOnSleep = isYes(own, UserDisconnectOnSleep, false);

    VpnConfiguration configuration;
    configuration.protocolConfiguration = protocol;
    configuration.localizedDescription =
        settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString();
    configuration.enabled = isYes(own, UserEnabled, false);
    configuration.onDemandEnabled = isYes(own, UserOnDemand, false);
    return configuration;
}

// A version 5 UUID is computed from its input, so the same user gets the same profile id on each
// run and nothing has to be remembered. Changing the namespace or the prefix would leave existing
// profiles unfound.
QString NetworkManagerProfile::uuidFor(const QString &user)
{
    static const QUuid ns(QStringLiteral("{6f1b0c2e-4b7a-4d7e-9a51-0c9e3f2a7b11}"));
    return QUuid::createUuidV5(ns, QStringLiteral("orvaneip-vpn-profile:") + user)
        .toString(QUuid::WithoutBraces);
}

QString NetworkManagerProfile::currentUser()
{
    // Goes by the effective user id. getpwuid() returns shared storage, so the name is copied at
    // once; without an entry, USER decides and may be empty.
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

bool NetworkManagerProfile::usesSharedSecret(const VpnProtocolIKEv2 &protocol)
{
    // With both references set, the shared secret wins, here and in secretReference().
    return !protocol.sharedSecretReference.isEmpty();
}

QByteArray NetworkManagerProfile::secretReference(const VpnProtocolIKEv2 &protocol)
{
    return usesSharedSecret(protocol) ? protocol.sharedSecretReference : protocol.passwordReference;
}

QString NetworkManagerProfile::secretKey()
{
    return QStringLiteral("password");
}

StringMap NetworkManagerProfile::stringMap(const ConnectionSettings &settings,
                                           const QString &setting, const QString &key)
{
    // A missing setting or key gives an empty map. The value has to be a StringMap already, not a
    // marshalled argument.
    return settings.value(setting).value(key).value<StringMap>();
}
