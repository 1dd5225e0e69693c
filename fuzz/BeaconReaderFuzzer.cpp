// Downloaded beacon files read for the list of service domains: any body is read without
// harm, and a beacon made for a domain list reads back as that list.
#include "FuzzInput.h"

#include "Discovery/BeaconReader.h"
#include "Storage/Encryption.h"

#include <QUrl>

namespace {

bool isPrintableAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return false;
    return true;
}

// What the discovery does with an entry it accepts: "http://" + entry + "/" must address
// that host, with nothing of its own in the path, user or query.
void checkHost(const QString &entry)
{
    if (!BeaconReader::isServiceHost(entry))
        return;
    const QUrl url(QStringLiteral("http://") + entry + QLatin1Char('/'));
    FUZZ_EXPECT(url.isValid());
    FUZZ_EXPECT(!url.host().isEmpty());
    FUZZ_EXPECT(url.path() == QLatin1String("/"));
    FUZZ_EXPECT(url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray keyBytes = input.field();
    const QString key = QString::fromLatin1(keyBytes);
    const QByteArray body = input.rest();

    if (const std::optional<QStringList> domains = BeaconReader::domains(body, key)) {
        FUZZ_EXPECT(!domains->isEmpty());
        for (const QString &domain : *domains)
            checkHost(domain);
    }
    for (const QByteArray &line : body.split('\n'))
        checkHost(QString::fromUtf8(line));

    // The discovery key and filler come from the settings file as printable ASCII.
    if (keyBytes.isEmpty() || !isPrintableAscii(keyBytes))
        return 0;
    const QString clear = QString::fromUtf8(body);
    if (clear.isEmpty())
        return 0;
    const QString payload = Encryption::encryptPayload(clear, key, QStringLiteral("fillerfiller1"));
    const QByteArray beacon = QByteArray("GIF89a") + BeaconReader::startMarker +
                              Encryption::convertStringToHexStr(payload).toLatin1() +
                              BeaconReader::endMarker;
    const std::optional<QStringList> domains = BeaconReader::domains(beacon, key);
    FUZZ_EXPECT(domains);
    FUZZ_EXPECT(domains->join(QLatin1Char('|')) == clear);
    return 0;
}
