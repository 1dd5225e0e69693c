/*
 * Turns the service's accounts, lines and settings into the text of a swanctl.conf and writes it
 * to disk. runCommand reads the options, fills an AccountStore, lets forService build the
 * configuration and then sets the certificate, pools and resolvers itself. text builds the
 * connections, pools and secrets sections in one pass and collects what it had to leave out, while
 * write stores that text in a file. A value left out does not stop the rest from being written, so
 * a caller that cares has to look at the error text.
 */
#include "devservice/SwanctlConfig.h"

#include "Storage/Encryption.h"
#include "devservice/LineCatalogue.h"
#include "devservice/SeedAccount.h"

#include <QHostAddress>
#include <QSaveFile>

namespace {

// Values are written quoted; anything that could end the quote or the line is refused.
bool safeValue(const QString &value)
{
    // An empty value counts as unusable too, so an account without a password gets no login.
    if (value.isEmpty())
        return false;
    for (const QChar c : value)
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c == QChar(0x7f))
            return false;
    return true;
}

// A subnet such as 10.79.0.0/24 or fd79::/112 of the given family, or nothing.
bool isSubnet(const QString &value, QAbstractSocket::NetworkLayerProtocol family)
{
    const auto subnet = QHostAddress::parseSubnet(value);
    return subnet.second >= 0 && subnet.first.protocol() == family &&
           value.contains(QLatin1Char('/'));
}

QString quoted(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

QList<SwanctlConfig::EapSecret> SwanctlConfig::secretsOf(const AccountStore &accounts)
{
    QList<EapSecret> secrets;
    for (const ServiceAccount *a : accounts.accounts()) {
        secrets.append({a->username, a->profilePassword});
        // A session opened through WeChat signs in under another name with the same profile
        // password, so that name needs an entry of its own. When both names are equal, the second
        // entry would only repeat the first.
        if (!a->wechatName.isEmpty() && a->wechatName != a->username)
            secrets.append({a->wechatName, a->profilePassword});
    }
    return secrets;
}

// Fills in only what the accounts, lines and settings provide. The certificate stays empty, the
// pools keep their defaults and there are no resolvers until the caller sets them.
SwanctlConfig SwanctlConfig::forService(const AccountStore &accounts, const QStringList &identities,
                                        const ServiceSettings &settings)
{
    SwanctlConfig c;
    c.serverIdentities = identities;
    c.eapSecrets = secretsOf(accounts);
    c.fixedServerAddress = settings.fixedServerAddress;
    c.fixedSharedSecret = settings.fixedSharedSecret;
    // The secret of the fixed login is derived from fixedSeed and not stored as such. The lower
    // case matters because EAP-MSCHAPv2 passwords are case-sensitive.
    c.fixedLogin = {settings.fixedUsername, Encryption::md5String(settings.fixedSeed).toLower()};
    return c;
}

QString SwanctlConfig::text(QString *error) const
{
    QStringList refused;
    QStringList pools;
    // Worked out once, because the connections, the traffic selectors and the pools section all
    // depend on it: a connection may only name a pool that is defined further down.
    const bool pool4 = isSubnet(addressPool, QAbstractSocket::IPv4Protocol);
    const bool pool6 = isSubnet(addressPool6, QAbstractSocket::IPv6Protocol);
    // An empty pool means that the family is not offered and is no error; text that is not a
    // subnet of this family is reported.
    if (pool4)
        pools << QStringLiteral("clients");
    else if (!addressPool.isEmpty())
        refused << addressPool;
    if (pool6)
        pools << QStringLiteral("clients6");
    else if (!addressPool6.isEmpty())
        refused << addressPool6;
    // Everything of each family the client has an address for goes through the tunnel.
    const QString localTs = pool6 ? QStringLiteral("0.0.0.0/0, ::/0") : QStringLiteral("0.0.0.0/0");
    QString out;
    out += QStringLiteral("# IKEv2 responder for the OrvaneIP reference service: one connection "
                          "per line,\n# clients by EAP-MSCHAPv2, a virtual address for each.\n");
    out += QStringLiteral("connections {\n");
    // Counts only the connections written, so the names run line1, line2 without gaps even when an
    // identity is refused.
    int n = 0;
    for (const QString &id : serverIdentities) {
        if (!safeValue(id)) {
            refused << id;
            continue;
        }
        ++n;
        out += QStringLiteral("    line%1 {\n").arg(n);
        out += QStringLiteral("        version = 2\n");
        // The address is both where the connection listens and the identity it proves with the
        // certificate, which is how one responder tells its lines apart.
        out += QStringLiteral("        local_addrs = %1\n").arg(quoted(id));
        if (!pools.isEmpty())
            out += QStringLiteral("        pools = %1\n").arg(pools.join(QStringLiteral(", ")));
        out += QStringLiteral("        send_certreq = no\n");
        out += QStringLiteral("        unique = replace\n");
        out += QStringLiteral("        local {\n            auth = pubkey\n");
        out += QStringLiteral("            certs = %1\n").arg(quoted(serverCertificate));
        out += QStringLiteral("            id = %1\n        }\n").arg(quoted(id));
        // With %any the responder asks the client for its EAP identity and then looks for that
        // name among the eap secrets.
        out += QStringLiteral("        remote {\n            auth = eap-mschapv2\n"
                              "            eap_id = %any\n        }\n");
        out += QStringLiteral("        children {\n            net {\n"
                              "                local_ts = %1\n            }\n        }\n")
                   .arg(localTs);
        out += QStringLiteral("    }\n");
    }
    // The fixed connection and its two secrets further down depend on this one flag, so the file
    // holds all of them or none.
    const bool fixed = !fixedServerAddress.isEmpty() && safeValue(fixedServerAddress) &&
                       safeValue(fixedSharedSecret) && safeValue(fixedLogin.identity);
    if (fixed) {
        out += QStringLiteral("    fixed {\n        version = 2\n");
        out += QStringLiteral("        local_addrs = %1\n").arg(quoted(fixedServerAddress));
        if (!pools.isEmpty())
            out += QStringLiteral("        pools = %1\n").arg(pools.join(QStringLiteral(", ")));
        out += QStringLiteral("        send_certreq = no\n");
        // Here the server proves itself with the shared secret, so this connection names no
        // certificate; the client still logs in by EAP.
        out += QStringLiteral("        local {\n            auth = psk\n");
        out += QStringLiteral("            id = %1\n        }\n").arg(quoted(fixedServerAddress));
        out += QStringLiteral("        remote {\n            auth = eap-mschapv2\n"
                              "            eap_id = %any\n        }\n");
        out += QStringLiteral("        children {\n            net {\n"
                              "                local_ts = %1\n            }\n        }\n")
                   .arg(localTs);
        out += QStringLiteral("    }\n");
    }
    out += QStringLiteral("}\n");
    QStringList dns;
    for (const QString &server : dnsServers) {
        // Only addresses reach the file: nothing else can stand in a list of them.
        const QHostAddress address(server);
        // The address is written as Qt formats it and not as it was typed. IPv4 and IPv6 resolvers
        // share one list.
        if (address.isNull())
            refused << server;
        else
            dns << address.toString();
    }
    // The resolvers go with the first pool only, so that a client with both families gets
    // each of them once.
    out += QStringLiteral("pools {\n");
    if (pool4)
        out += QStringLiteral("    clients {\n        addrs = %1\n").arg(addressPool);
    if (pool4 && !dns.isEmpty())
        out += QStringLiteral("        dns = %1\n").arg(dns.join(QStringLiteral(", ")));
    if (pool4)
        out += QStringLiteral("    }\n");
    if (pool6)
        out += QStringLiteral("    clients6 {\n        addrs = %1\n").arg(addressPool6);
    // Applies only when there is no IPv4 pool to carry the resolvers.
    if (pool6 && !pool4 && !dns.isEmpty())
        out += QStringLiteral("        dns = %1\n").arg(dns.join(QStringLiteral(", ")));
    if (pool6)
        out += QStringLiteral("    }\n");
    out += QStringLiteral("}\n");
    out += QStringLiteral("secrets {\n");
    // Each login written gets its own section name, eap-1, eap-2 and so on, which keeps the keys
    // of one from being merged with those of another.
    int s = 0;
    auto eap = [&](const EapSecret &secret) {
        if (!safeValue(secret.identity) || !safeValue(secret.secret)) {
            // Only the identity is reported, because this list ends up in a message and the secret
            // must not.
            refused << secret.identity;
            return;
        }
        // Both strings go into a single arg call. With one call each, an identity containing "%3"
        // would have the secret put into it.
        ++s;
        // Every key of a secret on its own line: swanctl reads nothing else reliably.
        out += QStringLiteral("    eap-%1 {\n        id = %2\n        secret = %3\n    }\n")
                   .arg(s)
                   .arg(quoted(secret.identity), quoted(secret.secret));
    };
    for (const EapSecret &secret : eapSecrets)
        eap(secret);
    // The fixed profile needs two secrets: the client's EAP login, and the shared key, whose id
    // matches the local id of the fixed connection.
    if (fixed) {
        eap(fixedLogin);
        out += QStringLiteral("    ike-fixed {\n        id = %1\n        secret = %2\n    }\n")
                   .arg(quoted(fixedServerAddress), quoted(fixedSharedSecret));
    }
    out += QStringLiteral("}\n");
    // The error is also set, to an empty string, when nothing was left out, so callers test it for
    // emptiness. The text is returned in either case.
    if (error)
        *error = refused.isEmpty() ? QString()
                                   : QStringLiteral("left out (characters swanctl cannot take): %1")
                                         .arg(refused.join(QStringLiteral(", ")));
    return out;
}

bool SwanctlConfig::write(const QString &path, QString *error) const
{
    // Values left out are not a failure of writing, so their list is dropped here; runCommand
    // calls text itself beforehand to report them.
    QString ignored;
    const QByteArray data = text(&ignored).toUtf8();
    // QSaveFile collects the data in a temporary file and puts it in place only at commit, so a
    // failure at any step leaves an earlier file at path as it was. The permissions are set before
    // the first byte is written, so the secrets are not readable by others in between.
    QSaveFile file(path);
    // The file holds every account's VPN secret: readable by its owner only.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Gives 2 for bad options, settings or accounts, 1 when the file cannot be written and 0 on
// success. The file is not touched until every option and account has been accepted.
int SwanctlConfig::runCommand(const QStringList &arguments, QTextStream &err)
{
    QString configFile;
    QString certificate;
    QString output;
    // Taken from a default object, so the member initialisers in the header remain the one place
    // where the default pools are set.
    QString pool4 = SwanctlConfig().addressPool;
    QString pool6 = SwanctlConfig().addressPool6;
    QStringList dns;
    QStringList identities;
    bool allLines = false;
    bool demoAccounts = true;
    quint32 seed = 1;
    QList<SeedAccount> extra;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--all-lines")) {
            allLines = true;
            continue;
        }
        if (a == QLatin1String("--no-demo-accounts")) {
            demoAccounts = false;
            continue;
        }
        // The switches above take no value and have already moved on; whatever gets this far must
        // be followed by one.
        if (i + 1 >= arguments.size()) {
            err << "swanctl: " << a << " needs a value\n";
            return 2;
        }
        const QString v = arguments.at(++i);
        if (a == QLatin1String("--config")) {
            configFile = v;
        } else if (a == QLatin1String("--cert")) {
            certificate = v;
        } else if (a == QLatin1String("--output")) {
            output = v;
        } else if (a == QLatin1String("--pool")) {
            // Each replaces the default pool of its family.
            if (isSubnet(v, QAbstractSocket::IPv4Protocol)) {
                // A later --pool of the same family replaces this one, while --dns, --line and
                // --account add up.
                pool4 = v;
            } else if (isSubnet(v, QAbstractSocket::IPv6Protocol)) {
                pool6 = v;
            } else {
                err << "orvaneip-devservice swanctl: --pool needs a subnet such as 10.79.0.0/24 "
                       "or fd79::/112, not "
                    << v << '\n';
                return 2;
            }
        } else if (a == QLatin1String("--dns")) {
            if (QHostAddress(v).isNull()) {
                err << "orvaneip-devservice swanctl: --dns needs an IP address, not " << v << '\n';
                return 2;
            }
            dns << v;
        } else if (a == QLatin1String("--line")) {
            identities << v;
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            seed = v.toUInt(&ok);
            if (!ok) {
                err << "swanctl: --seed takes a number\n";
                return 2;
            }
        } else if (a == QLatin1String("--account")) {
            const auto account = SeedAccount::parse(v);
            if (!account) {
                err << "swanctl: --account takes USER:PASSWORD[:super|vip|plain]\n";
                return 2;
            }
            extra << *account;
        } else {
            err << "swanctl: unknown option " << a << '\n';
            return 2;
        }
    }
    // The settings file is not in this test: configFile may be empty, and configPath then gets the
    // empty name.
    if (certificate.isEmpty() || output.isEmpty() || (identities.isEmpty() && !allLines)) {
        err << "swanctl: needs --cert PEM, --output FILE and --line IP_NUM or --all-lines\n";
        return 2;
    }
    QString error;
    const auto settings = ServiceSettings::load(ServiceSettings::configPath(configFile), &error);
    if (!settings) {
        err << "swanctl: " << error << '\n';
        return 2;
    }
    // Lines from --line stay in the list and the catalogue is added after them. The seed is used
    // only here, so it has no effect without --all-lines.
    if (allLines) {
        const LineCatalogue catalogue(seed);
        for (const CatalogueLine &line : catalogue.lines())
            identities << line.ipNum;
    }
    AccountStore accounts(settings->passwordSuffix);
    QList<SeedAccount> seeds = demoAccounts ? SeedAccount::demoAccounts() : QList<SeedAccount>();
    seeds << extra;
    // Demo accounts go in before those from --account. The first one the store refuses ends the
    // command.
    for (const SeedAccount &s : seeds)
        if (!accounts.add(s, 0, &error)) {
            err << "swanctl: " << error << '\n';
            return 2;
        }
    SwanctlConfig config = forService(accounts, identities, *settings);
    config.serverCertificate = certificate;
    config.addressPool = pool4;
    config.addressPool6 = pool6;
    config.dnsServers = dns;
    QString leftOut;
    // Called for its list of refusals alone. They are printed as a warning, and the file is still
    // written without them.
    config.text(&leftOut);
    if (!leftOut.isEmpty())
        err << "swanctl: " << leftOut << '\n';
    if (!config.write(output, &error)) {
        err << "swanctl: " << error << '\n';
        return 1;
    }
    // The success message goes to err as well, so this command prints nothing to standard output.
    err << "swanctl: " << identities.size() << " line connections and " << config.eapSecrets.size()
        << " EAP logins written to " << output << '\n';
    return 0;
}
