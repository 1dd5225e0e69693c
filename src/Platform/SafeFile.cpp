#include "Platform/SafeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder's entry of the renamed file reaches the disk too; a failure here leaves the new
// contents in place, so it is not reported.
void syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Whether path is a regular file holding exactly bytes, with exactly these permissions.
bool holds(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    // Qt adds the flags of the user asking (ReadUser...) to the owner's, group's and others'.
    constexpr QFileDevice::Permissions userFlags =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QFile file(path);
    const QFileInfo info(file);
    if (!info.isFile() || info.isSymLink() || info.size() != bytes.size() ||
        (file.permissions() & ~userFlags) != (permissions & ~userFlags) ||
        !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

} // namespace

bool SafeFile::write(const QString &path, const QByteArray &bytes, QString *error,
                     QFileDevice::Permissions permissions)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    if (holds(path, bytes, permissions))
        return true;
    QSaveFile file(path);
    // Writing in place would lose the old contents on the first failed write.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A short write, a buffered write that fails on flush, a size that is not what was
    // written or a failed sync: each one means the contents are not on the disk. Qt 6.4's
    // commit() alone has been seen to report success after ENOSPC.
    if (file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    struct stat written = {};
    if (::fsync(file.handle()) != 0 || ::fstat(file.handle(), &written) != 0) {
        const QString why = systemError();
        file.cancelWriting();
        return fail(why);
    }
    if (written.st_size != bytes.size()) {
        file.cancelWriting();
        return fail(
            QStringLiteral("%1 of %2 bytes written").arg(written.st_size).arg(bytes.size()));
    }
    if (!file.setPermissions(permissions)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    syncFolderOf(path);
    return true;
}
