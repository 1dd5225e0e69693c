// Settings files read: any file is read without harm, and settings that were read and
// written back read back the same.
#include "FuzzInput.h"

#include "Platform/ServiceSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Compares field by field, so a setting missing from this list could change in the round trip
// unnoticed.
bool sameSettings(const ServiceSettings &a, const ServiceSettings &b)
{
    return a.signingKey == b.signingKey && a.tokenKey == b.tokenKey && a.filler == b.filler &&
           a.discoveryKey == b.discoveryKey && a.defaultServiceAddress == b.defaultServiceAddress &&
           a.defaultWebAddress == b.defaultWebAddress && a.beaconLocations == b.beaconLocations &&
           a.ipLookupAddress == b.ipLookupAddress &&
           a.ipLookupAddressConnector == b.ipLookupAddressConnector &&
           a.updateWebAddress == b.updateWebAddress && a.vpnBackend == b.vpnBackend &&
           a.passwordSuffix == b.passwordSuffix && a.fixedUsername == b.fixedUsername &&
           a.fixedSeed == b.fixedSeed && a.fixedSharedSecret == b.fixedSharedSecret &&
           a.fixedServerAddress == b.fixedServerAddress && a.caCertificate == b.caCertificate &&
           a.strongswanSocket == b.strongswanSocket;
}

const QTemporaryDir &workDirectory()
{
    // Created on the first call and removed at process exit, so all runs share one directory and
    // reuse its file names.
    static const QTemporaryDir directory;
    return directory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = workDirectory().filePath(QStringLiteral("orvaneip.ini"));
    {
        // The inner scope closes the file, flushing its buffer, before load() opens it by name.
        QFile out(file);
        // Without truncation, a 3-byte input after a 10-byte one would keep 7 old bytes.
        FUZZ_EXPECT(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_EXPECT(out.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    QString error;
    const std::optional<ServiceSettings> settings = ServiceSettings::load(file, &error);
    if (!settings) {
        // A refusal must explain itself: an empty error text counts as a fault.
        FUZZ_EXPECT(!error.isEmpty());
        return 0;
    }
    const QString copy = workDirectory().filePath(QStringLiteral("copy.ini"));
    FUZZ_EXPECT(settings->save(copy));
    const std::optional<ServiceSettings> again = ServiceSettings::load(copy, &error);
    FUZZ_EXPECT(again);
    // Values are compared, not file bytes, since an arbitrary input need not be laid out the way
    // save() writes it.
    FUZZ_EXPECT(sameSettings(*settings, *again));
    return 0;
}
