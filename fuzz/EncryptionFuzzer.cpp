// The text codecs and scramblers on outside text: every decoder takes any text without harm,
// decoded text encodes back, and scrambled text unscrambles to what went in.
#include "FuzzInput.h"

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
    const QByteArray fillerBytes = input.field();
    const QString key = QString::fromLatin1(keyBytes);
    const QString text = QString::fromUtf8(input.rest());

    if (const auto decoded = Encryption::base64ToString(text))
        FUZZ_EXPECT(Encryption::base64ToString(Encryption::base64WithoutLineBreaks(*decoded)) ==
                    *decoded);

    if (const auto decoded = Encryption::convertHexStrToString(text)) {
        const QString even = text.size() % 2 ? QLatin1Char('0') + text : text;
        FUZZ_EXPECT(Encryption::convertStringToHexStr(*decoded) == even.toUpper());
    }

    if (const auto once = Encryption::xorWithKey(text, key))
        FUZZ_EXPECT(Encryption::xorWithKey(*once, key) == text);

    (void)Encryption::getInsideString(QStringLiteral("5B2D3E|3C2D5D"), text);
    (void)Encryption::getInsideString(QString::fromLatin1(keyBytes), text);
    (void)Encryption::decryptToken(text, key);
    (void)Encryption::decryptBeaconPayload(text, key);
    (void)Encryption::validateNumber(text);

    // Keys and filler come from the settings file: printable ASCII, the filler 13 characters
    // like the random part it travels with.
    if (keyBytes.isEmpty() || !isPrintableAscii(keyBytes) || !isPrintableAscii(fillerBytes))
        return 0;
    const QString filler = QString::fromLatin1(fillerBytes.leftJustified(13, 'f', true));
    const QString token = Encryption::sessionToken(text, key, filler);
    FUZZ_EXPECT(Encryption::decryptToken(token, key) == text);
    const QString payload = Encryption::encryptPayload(text, key, filler);
    FUZZ_EXPECT(Encryption::decryptBeaconPayload(payload, key) == text);
    return 0;
}
