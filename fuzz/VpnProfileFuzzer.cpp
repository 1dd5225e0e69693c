// The saved VPN preferences read back from the data directory: a damaged file is refused
// without harm, and preferences that were read write out in a form that reads back the same.
#include "FuzzInput.h"

#include "Platform/DataDirectory.h"
#include "VPN/VpnProfileStore.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *directory = nullptr;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    FUZZ_EXPECT(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_EXPECT(out.write(bytes) == bytes.size());
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    FUZZ_EXPECT(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    directory = new QTemporaryDir; // lives as long as the process
    DataDirectory::setPath(directory->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const VpnProfileStore input(QStringLiteral("input.json"));
    writeFile(input.filePath(), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QString error;
    const std::optional<VpnConfiguration> configuration = input.read(&error);
    if (!configuration) {
        FUZZ_EXPECT(!error.isEmpty());
        return 0;
    }
    const VpnProfileStore first(QStringLiteral("first.json"));
    FUZZ_EXPECT(first.write(*configuration, &error));
    const std::optional<VpnConfiguration> reread = first.read(&error);
    FUZZ_EXPECT(reread);
    const VpnProfileStore second(QStringLiteral("second.json"));
    FUZZ_EXPECT(second.write(*reread, &error));
    FUZZ_EXPECT(contentsOf(first.filePath()) == contentsOf(second.filePath()));
    return 0;
}
