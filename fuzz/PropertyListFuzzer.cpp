// Property-list files of the preferences store read back: any file is read without harm, and
// a dictionary that was read writes out in a form that reads back to the same file.
#include "FuzzInput.h"

#include "Storage/PropertyListFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QTemporaryDir &workDirectory()
{
    static const QTemporaryDir directory;
    return directory;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    FUZZ_EXPECT(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PropertyListFile input(workDirectory().filePath(QStringLiteral("input.plist")));
    {
        QFile out(input.path());
        FUZZ_EXPECT(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_EXPECT(out.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const std::optional<QVariantMap> dictionary = input.readDictionary();
    if (!dictionary)
        return 0;

    // Once written by us, a file reads and writes back byte for byte (reals that are not a
    // number never compare equal, so the files are compared, not the values).
    const PropertyListFile first(workDirectory().filePath(QStringLiteral("first.plist")));
    FUZZ_EXPECT(first.writeDictionary(*dictionary));
    const std::optional<QVariantMap> reread = first.readDictionary();
    FUZZ_EXPECT(reread);
    const PropertyListFile second(workDirectory().filePath(QStringLiteral("second.plist")));
    FUZZ_EXPECT(second.writeDictionary(*reread));
    FUZZ_EXPECT(contentsOf(first.path()) == contentsOf(second.path()));
    return 0;
}
