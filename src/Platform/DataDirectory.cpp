#include "Platform/DataDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <unistd.h>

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
    // Only a change is made: a program that watches the folder would hear every chmod.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (ours && (QFile::permissions(dir) &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)) != ownerOnly)
        QFile::setPermissions(dir, ownerOnly);
}
} // namespace

QString DataDirectory::location()
{
    QString dir = chosen();
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ORVANEIP_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/OrvaneIP");
    return dir;
}

QString DataDirectory::path()
{
    const bool named = !chosen().isEmpty() || !qEnvironmentVariableIsEmpty("ORVANEIP_DATA_DIR");
    const QString dir = location();
    prepare(dir, !named);
    return dir;
}

void DataDirectory::setPath(const QString &path)
{
    chosen() = path;
    if (!path.isEmpty())
        prepare(path, false);
}

QString DataDirectory::problem()
{
    const QString dir = QDir(path()).absolutePath();
    // access() asks as the kernel will: a read-only mount, the modes, root's rights.
    const auto refusal = [](const QString &folder) {
        return ::access(QFile::encodeName(folder).constData(), R_OK | W_OK | X_OK) == 0
                   ? QString()
                   : QString::fromLocal8Bit(std::strerror(errno));
    };
    if (QFileInfo(dir).isDir()) {
        const QString why = refusal(dir);
        return why.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(dir, why);
    }
    // Not there (it could not be made) or no folder: the first thing on its way that stops it.
    QString above = dir;
    while (!QFileInfo::exists(above) && QFileInfo(above).absolutePath() != above)
        above = QFileInfo(above).absolutePath();
    if (above == dir || !QFileInfo(above).isDir())
        return QStringLiteral("%1 cannot be made: %2 is not a folder").arg(dir, above);
    const QString why = refusal(above);
    return QStringLiteral("%1 cannot be made: %2: %3")
        .arg(dir, above, why.isEmpty() ? QStringLiteral("it could not be created") : why);
}
