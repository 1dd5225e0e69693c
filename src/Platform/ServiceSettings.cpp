/*
 * Turns INI text into a checked settings object and back, and holds the one set of settings the
 * process reads. configPath() picks a file, load() parses it, copies the keys into fields and then
 * checks them, stopping at the first fault, so a caller gets a fully checked object or none.
 * install() makes a set the one that current() returns; before that, current() gives default,
 * empty fields. generated() and save() depend on the key names, text lengths and trailing slashes
 * that load() demands: a change to one has to be made in the others too.
 */
#include "Platform/ServiceSettings.h"

#include "Platform/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace {

using Sections = QHash<QString, QHash<QString, QString>>;

// A small INI reader of our own: QSettings would split comma-separated values into lists and
// interpret quotes and escapes, but the values here are used exactly as written.
Sections parseIni(const QByteArray &data)
{
    // Keys that stand before any section header are stored under the empty section name, which
    // load() never asks for.
    Sections sections;
    QString section;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also removes the carriage return of a file with Windows line ends, so the test
        // for a closing bracket still works.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // The first "=" splits the line, so "key = a=b" gives the value "a=b". An index of 0 (no
        // key) or -1 (no "=") skips the line without an error.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // A key repeated in the same section overwrites the earlier value, and a section that
        // appears twice is merged. Blanks around the value are lost, so a value cannot begin or
        // end with one.
        sections[section][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return sections;
}

QString randomText(int length)
{
    // The array holds 62 characters and the terminating null, so sizeof is 63. bounded() excludes
    // its upper limit: with 62 it yields indexes 0 to 61 and never picks the null.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text +=
            QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return text;
}

// The single settings object, built on the first call, so it can be used from other static
// initialisers regardless of their order.
ServiceSettings &installed()
{
    static ServiceSettings settings;
    return settings;
}

} // namespace

const ServiceSettings &ServiceSettings::current()
{
    return installed();
}

// Assigns into the existing object instead of replacing it, so a reference obtained from current()
// earlier stays valid and sees the new values. There is no lock here: call it before other threads
// read the settings.
void ServiceSettings::install(const ServiceSettings &settings)
{
    installed() = settings;
}

QString ServiceSettings::configPath(const QString &commandLineValue)
{
    // A path given explicitly is returned without looking whether the file exists. A mistyped one
    // therefore fails in load() with its name in the message, and does not fall through to another
    // file.
    if (!commandLineValue.isEmpty())
        return commandLineValue;
    const QString fromEnvironment = qEnvironmentVariable("ORVANEIP_CONFIG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // A program started from its desktop entry has neither: take the file the user or the
    // packager installed (XDG config folders first, then the one beside the program).
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                     QStringLiteral("OrvaneIP/orvaneip.ini"));
    if (!installed.isEmpty())
        return installed;
    // applicationDirPath() needs an application object; when none exists yet, this last place is
    // skipped.
    if (QCoreApplication::instance()) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QStringLiteral("/orvaneip.ini");
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QString();
}

std::optional<ServiceSettings> ServiceSettings::load(const QString &file, QString *error)
{
    // Sets the error text and yields the empty result in one expression. Callers may pass a null
    // error.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (file.isEmpty())
        return fail(
            QStringLiteral("no settings file: give --config FILE, set ORVANEIP_CONFIG, or install "
                           "~/.config/OrvaneIP/orvaneip.ini or orvaneip.ini beside the "
                           "program"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("settings file %1: %2").arg(file, f.errorString()));
    const Sections ini = parseIni(f.readAll());

    ServiceSettings s;
    QString missing;
    // Copies one key into out. Only the first missing required key is remembered, and the later
    // calls still run, so the check after the last call reports the earliest one in this order. An
    // absent optional key leaves out as it was, so the default of the field stands.
    auto take = [&](const char *section, const char *key, QString &out, bool required = true) {
        const auto sec = ini.constFind(QString::fromLatin1(section));
        if (sec != ini.constEnd()) {
            const auto value = sec->constFind(QString::fromLatin1(key));
            // A required key written with nothing after "=" is as good as missing: an empty
            // key or address would only fail later, far from its cause.
            if (value != sec->constEnd() && (!required || !value->isEmpty())) {
                out = *value;
                return;
            }
        }
        if (required && missing.isEmpty())
            missing = QStringLiteral("[%1] %2").arg(QLatin1String(section), QLatin1String(key));
    };
    take("service", "signing_key", s.signingKey);
    take("service", "token_key", s.tokenKey);
    take("service", "filler", s.filler);
    take("service", "discovery_key", s.discoveryKey);
    take("service", "default_service_address", s.defaultServiceAddress);
    take("service", "default_web_address", s.defaultWebAddress);
    QString beacons;
    take("service", "beacon_locations", beacons);
    // An entry of blanks alone (", ,") names no location.
    for (const QString &b : beacons.split(QLatin1Char(','))) {
        if (!b.trimmed().isEmpty())
            s.beaconLocations << b.trimmed();
    }
    take("service", "ip_lookup_address", s.ipLookupAddress);
    take("service", "ip_lookup_address_connector", s.ipLookupAddressConnector);
    take("service", "update_web_address", s.updateWebAddress);
    // Taken as text first, so that a word other than true or false can be refused below instead of
    // silently counting as false.
    QString plainHttp;
    take("service", "discovery_plain_http", plainHttp, false);
    take("vpn", "backend", s.vpnBackend);
    take("vpn", "password_suffix", s.passwordSuffix);
    take("vpn", "fixed_username", s.fixedUsername);
    take("vpn", "fixed_seed", s.fixedSeed);
    take("vpn", "fixed_shared_secret", s.fixedSharedSecret);
    take("vpn", "fixed_server_address", s.fixedServerAddress);
    take("vpn", "ca_certificate", s.caCertificate, false);
    take("vpn", "strongswan_socket", s.strongswanSocket, false);
    // This comes before the length checks, so an absent key is reported as missing and not as a
    // text of 0 characters.
    if (!missing.isEmpty())
        return fail(QStringLiteral("settings file %1: missing or empty key %2").arg(file, missing));

    // The keys and texts shared with the service have fixed lengths; one of another length
    // (or with non-ASCII characters) would make every token or signature unreadable on the
    // other side without any error here.
    const struct
    {
        const char *name;
        // A reference into s, not a copy, so the table has to be built after the fields are
        // filled.
        const QString &value;
        int length;
    } fixedLength[] = {
        {"[service] signing_key", s.signingKey, 20},
        {"[service] token_key", s.tokenKey, 13},
        {"[service] filler", s.filler, 13},
        {"[service] discovery_key", s.discoveryKey, 10},
        {"[vpn] password_suffix", s.passwordSuffix, 10},
        {"[vpn] fixed_username", s.fixedUsername, 7},
        {"[vpn] fixed_seed", s.fixedSeed, 16},
        {"[vpn] fixed_shared_secret", s.fixedSharedSecret, 17},
    };
    // The accepted range is 0x20 to 0x7e, so a blank inside a key is allowed. size() counts UTF-16
    // units; only because all of them are ASCII does it also equal the number of bytes in UTF-8. A
    // signing key of 19 characters, or of 20 with one "é", is refused.
    for (const auto &key : fixedLength) {
        const bool ascii = std::all_of(key.value.cbegin(), key.value.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f;
        });
        if (key.value.size() != key.length || !ascii)
            return fail(QStringLiteral("settings file %1: %2 must be %3 printable ASCII characters "
                                       "(it has %4 characters)")
                            .arg(file, QLatin1String(key.name))
                            .arg(key.length)
                            .arg(key.value.size()));
    }

    // generated() adds this slash itself, so its addresses pass here and in the next check.
    if (!s.defaultServiceAddress.endsWith(QLatin1Char('/')))
        return fail(QStringLiteral(
                        "settings file %1: [service] default_service_address must end with \"/\"")
                        .arg(file));
    if (!s.defaultWebAddress.endsWith(QLatin1Char('/')))
        return fail(
            QStringLiteral("settings file %1: [service] default_web_address must end with \"/\"")
                .arg(file));
    // The comparison is case-sensitive: "True" is refused. An absent or empty value keeps the
    // default, false.
    if (plainHttp == QLatin1String("true"))
        s.discoveryPlainHttp = true;
    else if (!plainHttp.isEmpty() && plainHttp != QLatin1String("false"))
        return fail(QStringLiteral(
                        "settings file %1: [service] discovery_plain_http must be true or false, "
                        "not \"%2\"")
                        .arg(file, plainHttp));
    // The same list serves the check and the error message, so a new backend name added here
    // appears in both.
    static const QStringList backends{QStringLiteral("networkmanager"),
                                      QStringLiteral("strongswan"), QStringLiteral("simulated"),
                                      QStringLiteral("auto")};
    if (!backends.contains(s.vpnBackend))
        return fail(QStringLiteral("settings file %1: [vpn] backend must be one of %2, not \"%3\"")
                        .arg(file, backends.join(QStringLiteral(", ")), s.vpnBackend));
    return s;
}

QString ServiceSettings::discoveredDomainScheme() const
{
    const bool secure = QUrl(defaultServiceAddress).scheme() == QLatin1String("https");
    return secure && !discoveryPlainHttp ? QStringLiteral("https") : QStringLiteral("http");
}

ServiceSettings ServiceSettings::generated(const QString &serviceAddress)
{
    ServiceSettings s;
    const QString base = serviceAddress.endsWith(QLatin1Char('/'))
                             ? serviceAddress
                             : serviceAddress + QLatin1Char('/');
    // The lengths here and further down (20, 13, 13, 10, then 10, 7, 16, 17) have to match the
    // fixedLength table in load(); otherwise a saved generated file would be rejected when read.
    s.signingKey = randomText(20);
    s.tokenKey = randomText(13);
    s.filler = randomText(13);
    s.discoveryKey = randomText(10);
    s.defaultServiceAddress = base;
    s.defaultWebAddress = base;
    for (int i = 0; i < 4; ++i)
        s.beaconLocations << base + QStringLiteral("quessa/bg.gif");
    s.ipLookupAddress = base + QStringLiteral("ip/lookup");
    s.ipLookupAddressConnector = base + QStringLiteral("ip/connector");
    s.updateWebAddress = base + QStringLiteral("download");
    s.vpnBackend = QStringLiteral("simulated");
    s.passwordSuffix = randomText(10);
    s.fixedUsername = randomText(7);
    s.fixedSeed = randomText(16);
    s.fixedSharedSecret = randomText(17);
    s.fixedServerAddress = QStringLiteral("127.0.0.1");
    return s;
}

bool ServiceSettings::save(const QString &file, QString *error) const
{
    // Values are written without quotes or escapes, as parseIni() reads them. A line break inside
    // a value would start a new line of the file, and a comma inside a beacon location would split
    // it in two on the next load.
    QString text;
    QTextStream out(&text);
    out << "[service]\n"
        << "signing_key = " << signingKey << '\n'
        << "token_key = " << tokenKey << '\n'
        << "filler = " << filler << '\n'
        << "discovery_key = " << discoveryKey << '\n'
        << "default_service_address = " << defaultServiceAddress << '\n'
        << "default_web_address = " << defaultWebAddress << '\n'
        << "beacon_locations = " << beaconLocations.join(QLatin1Char(',')) << '\n'
        << "ip_lookup_address = " << ipLookupAddress << '\n'
        << "ip_lookup_address_connector = " << ipLookupAddressConnector << '\n'
        << "update_web_address = " << updateWebAddress << '\n';
    // Left out when false, because load() takes an absent key as false. The two optional VPN texts
    // below are likewise written only when set.
    if (discoveryPlainHttp)
        out << "discovery_plain_http = true\n";
    out << "\n[vpn]\n"
        << "backend = " << vpnBackend << '\n'
        << "password_suffix = " << passwordSuffix << '\n'
        << "fixed_username = " << fixedUsername << '\n'
        << "fixed_seed = " << fixedSeed << '\n'
        << "fixed_shared_secret = " << fixedSharedSecret << '\n'
        << "fixed_server_address = " << fixedServerAddress << '\n';
    if (!caCertificate.isEmpty())
        out << "ca_certificate = " << caCertificate << '\n';
    if (!strongswanSocket.isEmpty())
        out << "strongswan_socket = " << strongswanSocket << '\n';
    out.flush();
    // The shared keys are in it: readable by the owner only.
    return SafeFile::write(file, text.toUtf8(), error);
}
