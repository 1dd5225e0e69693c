// Encodes a text as a QR code picture (PNG), for the QR login and the WeChat Pay code.
#pragma once

#include <QByteArray>
#include <QString>

class QrCodeImage
{
public:
    // moduleSize: pixels per module; a quiet zone of four modules surrounds the code.
    // Empty when the text is too long for a QR code.
    static QByteArray png(const QString &text, int moduleSize = 6);
};
