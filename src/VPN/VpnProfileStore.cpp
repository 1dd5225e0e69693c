/*
 * Turns the VPN preferences into a JSON file and back. read() and write() do the work at once;
 * load() and save() wrap them and deliver the outcome through the event loop, as backends need.
 * startableProfile() builds on read() and adds the checks a tunnel start depends on. The store
 * keeps only the file name, so each read sees the file as it stands on disk.
 */
#include "VPN/VpnProfileStore.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// Only references are written: the secrets themselves stay in the secret store.
QJsonObject toJson(const VpnProtocolIKEv2 &p)
{
    // References are raw bytes while JSON strings are text, so they are written in Base64, which
    // protocolFromJson() decodes again.
    QJsonObject o{
        {QStringLiteral("username"), p.username},
        {QStringLiteral("passwordReference"), QString::fromLatin1(p.passwordReference.toBase64())},
        {QStringLiteral("serverAddress"), p.serverAddress},
        {QStringLiteral("sharedSecretReference"),
         QString::fromLatin1(p.sharedSecretReference.toBase64())},
        {QStringLiteral("authenticationMethod"), p.authenticationMethod},
        {QStringLiteral("useExtendedAuthentication"), p.useExtendedAuthentication},
        {QStringLiteral("remoteIdentifier"), p.remoteIdentifier},
    };
    // An unset option writes no key, which keeps "platform default" apart from an explicit false.
    if (p.disconnectOnSleep)
        o.insert(QStringLiteral("disconnectOnSleep"), *p.disconnectOnSleep);
    return o;
}

// Missing keys or values of the wrong type raise no error: strings become empty, the method
// becomes 0 and extended authentication falls back to true, the same defaults as in the struct.
VpnProtocolIKEv2 protocolFromJson(const QJsonObject &o)
{
    VpnProtocolIKEv2 p;
    p.username = o.value(QStringLiteral("username")).toString();
    p.passwordReference =
        QByteArray::fromBase64(o.value(QStringLiteral("passwordReference")).toString().toLatin1());
    p.serverAddress = o.value(QStringLiteral("serverAddress")).toString();
    p.sharedSecretReference = QByteArray::fromBase64(
        o.value(QStringLiteral("sharedSecretReference")).toString().toLatin1());
    p.authenticationMethod = o.value(QStringLiteral("authenticationMethod")).toInt();
    p.useExtendedAuthentication = o.value(QStringLiteral("useExtendedAuthentication")).toBool(true);
    p.remoteIdentifier = o.value(QStringLiteral("remoteIdentifier")).toString();
    if (o.contains(QStringLiteral("disconnectOnSleep")))
        p.disconnectOnSleep = o.value(QStringLiteral("disconnectOnSleep")).toBool();
    return p;
}

} // namespace

VpnProfileStore::VpnProfileStore(QString fileName) : m_fileName(std::move(fileName)) {}

QString VpnProfileStore::filePath() const
{
    return DataDirectory::path() + QLatin1Char('/') + m_fileName;
}

std::optional<VpnConfiguration> VpnProfileStore::read(QString *error) const
{
    QFile file(filePath());
    // No file yet is a success with an empty configuration, and error is left untouched.
    if (!file.exists())
        return VpnConfiguration{};
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the VPN preferences %1: %2")
                         .arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A failed parse gives a null document, which is no object either, so this one test catches
    // broken JSON as well as a top-level array.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the VPN preferences %1 are damaged: %2")
                         .arg(file.fileName(), parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    VpnConfiguration c;
    // Without this object the profile stays unset, which startableProfile() reports as nothing
    // saved.
    if (o.value(QStringLiteral("protocolConfiguration")).isObject())
        c.protocolConfiguration =
            protocolFromJson(o.value(QStringLiteral("protocolConfiguration")).toObject());
    c.localizedDescription = o.value(QStringLiteral("localizedDescription")).toString();
    c.enabled = o.value(QStringLiteral("enabled")).toBool();
    c.onDemandEnabled = o.value(QStringLiteral("onDemandEnabled")).toBool();
    return c;
}

bool VpnProfileStore::write(const VpnConfiguration &configuration, QString *error) const
{
    QJsonObject o{
        {QStringLiteral("localizedDescription"), configuration.localizedDescription},
        {QStringLiteral("enabled"), configuration.enabled},
        {QStringLiteral("onDemandEnabled"), configuration.onDemandEnabled},
    };
    if (configuration.protocolConfiguration)
        o.insert(QStringLiteral("protocolConfiguration"),
                 toJson(*configuration.protocolConfiguration));
    QString why;
    if (!SafeFile::write(filePath(), QJsonDocument(o).toJson(), &why)) {
        if (error)
            *error = QStringLiteral("cannot write the VPN preferences %1").arg(why);
        return false;
    }
    return true;
}

std::optional<VpnProtocolIKEv2> VpnProfileStore::startableProfile(QString *error) const
{
    QString readError;
    const auto saved = read(&readError);
    auto refuse = [error](const QString &text) -> std::optional<VpnProtocolIKEv2> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // The checks run from the file to the switch, so the user hears of the first obstacle. With no
    // file, read() succeeds with an empty configuration and the next check refuses; an empty
    // server address counts as no profile.
    if (!saved)
        return refuse(readError);
    if (!saved->protocolConfiguration || saved->protocolConfiguration->serverAddress.isEmpty())
        return refuse(QStringLiteral("no VPN profile has been saved yet"));
    if (!saved->enabled)
        return refuse(QStringLiteral("the VPN profile is disabled"));
    return saved->protocolConfiguration;
}

void VpnProfileStore::load(
    QObject *context,
    std::function<void(const VpnConfiguration &, const QString &error)> completion) const
{
    QString error;
    const auto saved = read(&error);
    // The result is captured by value, so writes made before the timer fires do not change it. If
    // context is destroyed first, completion is not called.
    QTimer::singleShot(0, context, [completion = std::move(completion), saved, error] {
        completion(saved.value_or(VpnConfiguration{}), saved ? QString() : error);
    });
}

bool VpnProfileStore::save(QObject *context, const VpnConfiguration &configuration,
                           std::function<void(const QString &error)> completion) const
{
    QString error;
    const bool ok = write(configuration, &error);
    // write() fills error only on failure, so an empty text tells completion of success, while the
    // caller has the same answer at once from ok.
    QTimer::singleShot(0, context,
                       [completion = std::move(completion), error] { completion(error); });
    return ok;
}
