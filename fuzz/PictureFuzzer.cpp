// Pictures from the service (QR codes, captchas, payment codes) through Qt's image readers as
// the screens read them: any bytes give a picture within the size cap or none, without a
// crash and without allocating for a size the header only claims. Qt's readers are not built
// for coverage here, so most inputs are made into a well-formed PNG, GIF or BMP header of the
// size the input chooses, followed by the input's bytes: that reaches our own size checks on
// both sides of the cap.
#include "FuzzInput.h"

#include "UI/Toolkit/PictureReader.h"

#include <QCoreApplication>
#include <QtEndian>

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out.left(bytes);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// A header announcing width x height in one of three formats; the rest follows it.
QByteArray withHeader(uint8_t format, quint32 width, quint32 height, const QByteArray &rest)
{
    switch (format % 3) {
    case 0: {
        const QByteArray ihdr = bigEndian32(width) + bigEndian32(height) +
                                QByteArray::fromHex("0806000000"); // 8-bit RGBA
        return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) +
               pngChunk("IDAT", rest) + pngChunk("IEND", {});
    }
    case 1:
        return "GIF89a" + littleEndian(width, 2) + littleEndian(height, 2) +
               QByteArray::fromHex("000000") + rest;
    default: {
        const QByteArray dib = littleEndian(40, 4) + littleEndian(width, 4) +
                               littleEndian(height, 4) + littleEndian(1, 2) + littleEndian(24, 2) +
                               QByteArray(24, '\0');
        return "BM" + littleEndian(quint32(54 + rest.size()), 4) + QByteArray(4, '\0') +
               littleEndian(54, 4) + dib + rest;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image format plugins (JPEG, GIF) are found through the application; it lives as long
    // as the process.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // An input whose first byte is below 8 chooses a header; any other is read as it is (no
    // picture format begins so).
    if (size > 0 && data[0] < 8) {
        FuzzInput input(data, size);
        const uint8_t format = input.byte();
        // Sizes around the cap are as likely as small ones.
        const quint32 width = quint32(input.bigEndian16()) << (input.byte() % 8);
        const quint32 height = quint32(input.bigEndian16()) << (input.byte() % 8);
        bytes = withHeader(format, width, height, input.rest());
    }
    const QImage image = PictureReader::decode(bytes);
    if (!image.isNull()) {
        FUZZ_EXPECT(image.width() <= PictureReader::MaxSide);
        FUZZ_EXPECT(image.height() <= PictureReader::MaxSide);
        FUZZ_EXPECT(image.width() > 0 && image.height() > 0);
    }
    return 0;
}
