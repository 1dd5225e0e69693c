/*
 * Turns an asset name into a resource path, and that into a size, a pixmap or an icon. Nothing is
 * cached here: naturalSize and image parse the SVG on every call.
 */
#include "UI/Toolkit/Assets.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

QString Assets::path(const QString &name)
{
    return QStringLiteral(":/assets/%1.svg").arg(name);
}

bool Assets::exists(const QString &name)
{
    return QFile::exists(path(name));
}

QSize Assets::naturalSize(const QString &name)
{
    QSvgRenderer renderer(path(name));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QPixmap Assets::image(const QString &name, const QSize &size)
{
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid()) {
        qInfo().noquote() << "no picture named" << name;
        return {};
    }
    // One side of zero or less is enough to fall back to the default size.
    const QSize logical = size.isEmpty() ? renderer.defaultSize() : size;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(logical * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Set after painting, so the drawing fills raw pixels: 48x48 at ratio 2 is drawn as 96x96 and
    // laid out as 48x48.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon Assets::icon(const QString &name)
{
    return QIcon(path(name));
}
