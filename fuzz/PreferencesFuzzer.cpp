// The preferences file (INI in the data directory) as the client reads it at start: any bytes
// give every setting a value of its type within its bounds, and a value the client writes reads
// back as written, whatever else the file held.
#include "FuzzInput.h"

#include "Platform/DataDirectory.h"
#include "Storage/PreferencesFile.h"
#include "Storage/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>

namespace {

QTemporaryDir *directory = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Both live as long as the process.
    new QCoreApplication(*argc, *argv);
    directory = new QTemporaryDir;
    DataDirectory::setPath(directory->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    {
        QFile file(PreferencesFile::filePath());
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = input.rest();
        FUZZ_EXPECT(file.write(bytes) == bytes.size());
    }
    const QMetaEnum keys = QMetaEnum::fromType<Settings::Key>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const auto key = Settings::Key(keys.value(i));
        const QVariant value = Settings::value(key);
        FUZZ_EXPECT(value.typeId() == Settings::defaultValue(key).typeId());
        if (value.typeId() == QMetaType::Int)
            FUZZ_EXPECT(value.toInt() >= Settings::minimum(key) &&
                        value.toInt() <= Settings::maximum(key));
    }

    const auto flag = Settings::NotifyConnected;
    const bool on = choice & 0x80;
    if (Settings::setValue(flag, on))
        FUZZ_EXPECT(Settings::isOn(flag) == on);
    const QString text = QStringLiteral("value %1").arg(choice);
    if (Settings::setValue(Settings::RotationPool, text))
        FUZZ_EXPECT(Settings::text(Settings::RotationPool) == text);
    return 0;
}
