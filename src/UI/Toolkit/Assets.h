// The client's pictures by asset name ("加载logo", "VIP", ...), drawn as SVG in the resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class Assets
{
public:
    // The resource path of the asset (":/assets/NAME.svg").
    static QString path(const QString &name);
    static bool exists(const QString &name);
    // The picture rendered at size (its own size when empty), sharp on high-density screens;
    // a null pixmap (and a console line) for an unknown name.
    static QPixmap image(const QString &name, const QSize &size = QSize());
    static QIcon icon(const QString &name);
    // The drawn size of the asset.
    static QSize naturalSize(const QString &name);
};
