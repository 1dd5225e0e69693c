// Prepares a real IKEv2 pair for the end-to-end test and the benchmark: the client's settings
// file, the responder's swanctl.conf written by the reference service, and a bare client
// connection for comparison.
//   vpn_e2e_prepare DIR SERVER_ID FIXED_ID LOOKUP_URL CLIENT_SOCKET SERVICE_URL WRONG_USER
//                   ACCOUNT...
// ACCOUNT is USER:PASSWORD[:super|vip|plain]; WRONG_USER's secret on the server is changed so
// that its logins fail at the VPN server while the service lets it connect.
#include "Platform/ServiceSettings.h"
#include "devservice/AccountStore.h"
#include "devservice/SwanctlConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() < 8) {
        err << "usage: vpn_e2e_prepare DIR SERVER_ID FIXED_ID LOOKUP_URL CLIENT_SOCKET "
               "SERVICE_URL WRONG_USER ACCOUNT...\n";
        return 2;
    }
    const QDir dir(args.at(0));
    const QString serverId = args.at(1);
    const QString fixedId = args.at(2);
    const QStringList rest = args.mid(3);
    QList<SeedAccount> seeds;
    for (const QString &a : rest.mid(4)) {
        const auto seed = SeedAccount::parse(a);
        if (!seed) {
            err << "bad account " << a << '\n';
            return 2;
        }
        seeds << *seed;
    }

    ServiceSettings s = ServiceSettings::generated(rest.at(2));
    s.ipLookupAddress = rest.at(0);
    s.vpnBackend = QStringLiteral("strongswan");
    s.strongswanSocket = rest.at(1);
    s.caCertificate = dir.filePath(QStringLiteral("ca.pem"));
    s.fixedServerAddress = fixedId;
    if (!s.save(dir.filePath(QStringLiteral("settings.ini")))) {
        err << "cannot write settings.ini\n";
        return 1;
    }

    AccountStore accounts(s.passwordSuffix);
    for (const SeedAccount &seed : seeds) {
        QString why;
        if (!accounts.add(seed, 0, &why)) {
            err << "account " << seed.username << ": " << why << '\n';
            return 1;
        }
    }
    // The lines' server and, on an address of its own, the fixed profile's server.
    SwanctlConfig config = SwanctlConfig::forService(accounts, {serverId}, s);
    config.serverCertificate = dir.filePath(QStringLiteral("srv.pem"));
    config.caCertificate = dir.filePath(QStringLiteral("ca.pem"));
    // The resolver inside the tunnel, on the responder's side (vpn-e2e.sh runs it).
    config.dnsServers = {QStringLiteral("10.78.0.53")};
    for (SwanctlConfig::EapSecret &secret : config.eapSecrets)
        if (secret.identity == rest.at(3))
            secret.secret = QStringLiteral("0000000000000000000000000000000a");
    QString error;
    if (!config.write(dir.filePath(QStringLiteral("s/swanctl.conf")), &error)) {
        err << error << '\n';
        return 1;
    }

    // The first account's connection as a plain strongSwan client would load it.
    QFile bare(dir.filePath(QStringLiteral("c/swanctl.conf")));
    if (!bare.open(QIODevice::WriteOnly))
        return 1;
    const ServiceAccount *first = accounts.findByName(seeds.first().username);
    QTextStream(&bare) << "connections {\n    bare {\n        version = 2\n"
                       << "        remote_addrs = " << serverId << "\n        vips = 0.0.0.0\n"
                       << "        local {\n            auth = eap-mschapv2\n            id = "
                       << first->username << "\n            eap_id = " << first->username
                       << "\n        }\n        remote {\n            auth = pubkey\n"
                       << "            id = " << serverId
                       << "\n            cacerts = " << dir.filePath(QStringLiteral("ca.pem"))
                       << "\n        }\n"
                       << "        children {\n            bare {\n"
                       << "                remote_ts = 0.0.0.0/0\n            }\n        }\n"
                       << "    }\n}\nsecrets {\n    eap-bare {\n        id = " << first->username
                       << "\n        secret = \"" << first->profilePassword << "\"\n    }\n}\n";
    return 0;
}
