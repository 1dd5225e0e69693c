#include "Platform/DataDirectory.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString &chosen()
{
    static QString path;
    return path;
}
} // namespace

QString DataDirectory::path()
{
    QString dir = chosen();
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ORVANEIP_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/OrvaneIP");
    QDir().mkpath(dir);
    return dir;
}

void DataDirectory::setPath(const QString &path)
{
    chosen() = path;
    if (!path.isEmpty())
        QDir().mkpath(path);
}
