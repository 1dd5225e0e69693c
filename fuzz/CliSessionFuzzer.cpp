// The command line's session file (in the private runtime directory) as a later run reads
// it: any bytes give a login with a name and a session id, or none with a reason, and a
// login the command line writes reads back as written.
#include "FuzzInput.h"

#include "Platform/DataDirectory.h"
#include "app/cli/CliSessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QTemporaryDir *directory = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // All live as long as the process.
    new QCoreApplication(*argc, *argv);
    directory = new QTemporaryDir;
    QFile::setPermissions(directory->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", directory->path().toUtf8());
    DataDirectory::setPath(directory->filePath(QStringLiteral("data")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CliSessionStore store;
    QString why;
    const QString path = store.filePath(&why);
    FUZZ_EXPECT(!path.isEmpty());
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_EXPECT(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    why.clear();
    const std::optional<CliSessionStore::Session> session = store.read(&why);
    if (!session) {
        FUZZ_EXPECT(!why.isEmpty());
        return 0;
    }
    FUZZ_EXPECT(!session->username.isEmpty() && !session->sessionId.isEmpty());
    FUZZ_EXPECT(store.write(*session, &why));
    const std::optional<CliSessionStore::Session> again = store.read(&why);
    FUZZ_EXPECT(again && again->username == session->username &&
                again->sessionId == session->sessionId &&
                again->netVersion == session->netVersion && again->loginInfo == session->loginInfo);
    FUZZ_EXPECT(
        (QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == 0);
    return 0;
}
