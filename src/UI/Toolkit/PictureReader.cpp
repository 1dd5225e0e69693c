#include "UI/Toolkit/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

QImage PictureReader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // The size a header announces is checked before any pixel is decoded; the allocation limit
    // (MiB) catches a format that learns its size only while decoding.
    const QSize announced = reader.size();
    if (announced.width() > MaxSide || announced.height() > MaxSide)
        return {};
    reader.setAllocationLimit(MaxSide * MaxSide * 4 / (1024 * 1024));
    const QImage image = reader.read();
    if (image.width() > MaxSide || image.height() > MaxSide)
        return {};
    return image;
}

bool PictureReader::load(const QByteArray &bytes, QPixmap *pixmap)
{
    const QImage image = decode(bytes);
    if (image.isNull())
        return false;
    *pixmap = QPixmap::fromImage(image);
    return !pixmap->isNull();
}
