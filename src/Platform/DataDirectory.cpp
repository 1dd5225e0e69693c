#include "Platform/DataDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &chosen()
{
    static QString path;
    return path;
}

// The account's phone, uid and name live here: only the owner may look in. A folder the user
// named that already exists keeps its modes (it may be shared on purpose); one the client
// makes, and its own default folder, are the owner's alone.
void prepare(const QString &dir, bool ours)
{
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        ours = true;
    }
    if (ours)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

QString DataDirectory::path()
{
    QString dir = chosen();
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ORVANEIP_DATA_DIR");
    const bool named = !dir.isEmpty();
    if (!named)
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/OrvaneIP");
    prepare(dir, !named);
    return dir;
}

void DataDirectory::setPath(const QString &path)
{
    chosen() = path;
    if (!path.isEmpty())
        prepare(path, false);
}
