// Reads the pictures the service sends (QR codes, captchas, payment codes) through Qt's image
// readers, refusing any that would decode larger than a screen could show: a small file that
// claims a huge size must not make the client allocate gigabytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSize>

class PictureReader
{
public:
    // The largest picture accepted, in pixels each way.
    static constexpr int MaxSide = 4096;

    // The decoded picture, or a null image when bytes are no picture or one over the cap.
    static QImage decode(const QByteArray &bytes);
    // The same as a pixmap for a label; false when there is no usable picture.
    static bool load(const QByteArray &bytes, QPixmap *pixmap);
};
