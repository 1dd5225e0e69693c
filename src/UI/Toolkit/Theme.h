// The client's dark look: palette, fonts and the application style sheet every screen shares.
#pragma once

#include <QColor>

class QApplication;

class Theme
{
public:
    // Applies the look to the whole application; call once after QApplication exists.
    static void apply(QApplication &app);

    static QColor windowColor() { return QColor(0x16, 0x1a, 0x24); }
    static QColor panelColor() { return QColor(0x1d, 0x22, 0x30); }
    static QColor cardColor() { return QColor(0x25, 0x2b, 0x3b); }
    static QColor lineColor() { return QColor(0x33, 0x3a, 0x4d); }
    static QColor accentColor() { return QColor(59, 140, 239); }
    static QColor mutedTextColor() { return QColor(121, 126, 135); }
    static QColor successColor() { return QColor(0x2f, 0xd0, 0x8a); }
};
