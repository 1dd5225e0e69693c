// The values supplied with the service (keys, addresses, VPN parameters), read from an INI file.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ServiceSettings
{
    // [service]
    QString signingKey;
    QString tokenKey;
    QString filler;
    QString discoveryKey;
    QString defaultServiceAddress;
    QString defaultWebAddress;
    QStringList beaconLocations;
    QString ipLookupAddress;
    QString ipLookupAddressConnector;
    QString updateWebAddress;
    // Discovered domains are contacted with the scheme of the default service address; with
    // this set, an https default still lets them be plain http (for domains without TLS).
    bool discoveryPlainHttp = false;

    // [vpn]
    QString vpnBackend;
    QString passwordSuffix;
    QString fixedUsername;
    QString fixedSeed;
    QString fixedSharedSecret;
    QString fixedServerAddress;
    QString caCertificate;    // optional
    QString strongswanSocket; // optional

    // Reads FILE; on failure returns nothing and sets error to a text naming the file and key.
    static std::optional<ServiceSettings> load(const QString &file, QString *error);
    // The file named by --config, else ORVANEIP_CONFIG, else an installed
    // OrvaneIP/orvaneip.ini in the XDG config folders, else orvaneip.ini beside the program;
    // empty when there is none.
    static QString configPath(const QString &commandLineValue);
    // Fresh random keys and the given addresses, for demo runs and tests.
    static ServiceSettings generated(const QString &serviceAddress);
    // "https" or "http": the scheme a discovered domain is contacted with.
    QString discoveredDomainScheme() const;
    // Writes the settings back as an INI file that load() reads, readable by the owner only;
    // on failure the old file stays and error (when given) says why.
    bool save(const QString &file, QString *error = nullptr) const;

    // The settings of this process. They stand where the build settings of a single-vendor
    // build would be: installed once at start, before any shared object reads them.
    static const ServiceSettings &current();
    static void install(const ServiceSettings &settings);
};
