// Pictures from the service (QR codes, captchas, payment codes) through Qt's image readers as
// the screens read them: any bytes give a picture within the size cap or none, without a
// crash and without allocating for a size the header only claims.
#include "FuzzInput.h"

#include "UI/Toolkit/PictureReader.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image format plugins (JPEG, GIF) are found through the application; it lives as long
    // as the process.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage image = PictureReader::decode(bytes);
    if (!image.isNull()) {
        FUZZ_EXPECT(image.width() <= PictureReader::MaxSide);
        FUZZ_EXPECT(image.height() <= PictureReader::MaxSide);
        FUZZ_EXPECT(image.width() > 0 && image.height() > 0);
    }
    return 0;
}
