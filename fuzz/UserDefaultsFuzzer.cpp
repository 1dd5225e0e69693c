// The user defaults file (INI in the data directory) as the client reads it at start: any
// bytes give each desktop setting a value, and a value the client writes reads back as
// written, whatever else the file held.
#include "FuzzInput.h"

#include "Platform/DataDirectory.h"
#include "Storage/DesktopPreferences.h"
#include "Storage/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir *directory = nullptr;

constexpr DesktopPreferences::Setting Settings[] = {
    DesktopPreferences::Setting::CloseToTray,
    DesktopPreferences::Setting::StartMinimized,
    DesktopPreferences::Setting::ConnectOnStart,
    DesktopPreferences::Setting::ReconnectAutomatically,
    DesktopPreferences::Setting::NotifyConnected,
    DesktopPreferences::Setting::NotifyAddressChanged,
    DesktopPreferences::Setting::NotifyDropped,
    DesktopPreferences::Setting::NotifyNoTimeLeft,
    DesktopPreferences::Setting::CloseToTrayNoticeShown,
};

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
        QFile file(UserDefaults::filePath());
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = input.rest();
        FUZZ_EXPECT(file.write(bytes) == bytes.size());
    }
    for (const DesktopPreferences::Setting setting : Settings)
        (void)DesktopPreferences::value(setting);

    const DesktopPreferences::Setting setting = Settings[choice % std::size(Settings)];
    const bool on = choice & 0x80;
    if (DesktopPreferences::setValue(setting, on))
        FUZZ_EXPECT(DesktopPreferences::value(setting) == on);
    const QString key = QStringLiteral("fuzz/%1").arg(choice);
    if (UserDefaults::setValue(key, QStringLiteral("value %1").arg(choice)))
        FUZZ_EXPECT(UserDefaults::value(key).toString() == QStringLiteral("value %1").arg(choice));
    return 0;
}
