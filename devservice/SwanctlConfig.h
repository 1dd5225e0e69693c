// The reference service as a VPN provider: a swanctl.conf for an IKEv2 responder that serves
// the service's lines and knows its accounts, so a real strongSwan can answer the client.
#pragma once

#include "Platform/ServiceSettings.h"
#include "devservice/AccountStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

class SwanctlConfig
{
public:
    // One EAP login the responder accepts: identity and the profile password.
    struct EapSecret
    {
        QString identity;
        QString secret;
    };

    // Server identities: each a line's ip_num, one connection each (charon needs a local
    // identity per connection). The certificate must name every identity as an IP address.
    QStringList serverIdentities;
    QString serverCertificate; // PEM file, absolute path
    QString caCertificate;     // PEM file of the CA clients trust (optional, for the record)
    // The virtual addresses handed out, IPv4 and IPv6 (an empty one is not offered); each a
    // subnet in CIDR notation. A client gets one of each family it asks for.
    QString addressPool = QStringLiteral("10.79.0.0/24");
    QString addressPool6 = QStringLiteral("fd79::/112");
    // The resolvers handed out with the addresses (inside the tunnel); plain IP addresses.
    QStringList dnsServers;
    QList<EapSecret> eapSecrets;
    // The fixed profile's server: identity = fixedServerAddress, the shared secret and the
    // fixed login; left out when fixedServerAddress is empty.
    QString fixedServerAddress;
    QString fixedSharedSecret;
    EapSecret fixedLogin;

    // The EAP logins of every account (by user name, and by WeChat name where it has one).
    static QList<EapSecret> secretsOf(const AccountStore &accounts);
    // A configuration for the given lines with every account of the service and, when the
    // settings name one, the fixed profile's server.
    static SwanctlConfig forService(const AccountStore &accounts, const QStringList &identities,
                                    const ServiceSettings &settings);

    // The swanctl.conf text. Identities or secrets that would break out of a quoted value are
    // left out (error lists them).
    QString text(QString *error = nullptr) const;
    // Writes text() to path; false with error set when it cannot.
    bool write(const QString &path, QString *error) const;

    // The "swanctl" command of the service's program, for operators:
    //   swanctl --config FILE --cert PEM --output FILE (--line IP_NUM... | --all-lines)
    //           [--pool CIDR]... [--dns ADDRESS]... [--seed S]
    //           [--account USER:PASSWORD[:super|vip|plain]]...
    //           [--no-demo-accounts]
    // Returns the exit code; messages go to err.
    static int runCommand(const QStringList &arguments, QTextStream &err);
};
