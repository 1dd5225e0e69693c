// Downloaded beacon files read for the list of service domains: any body is read without
// harm, and a beacon made for a domain list reads back as that list.
#include "FuzzInput.h"

#include "Discovery/BeaconReader.h"
#include "Storage/Encryption.h"

namespace {

bool isPrintableAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return false;
    return true;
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
            (void)BeaconReader::isServiceHost(domain);
    }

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
