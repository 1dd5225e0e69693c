/*
 * Reads and writes single values in one INI file; each call opens its own QSettings on the same
 * path, so no state is kept here between calls.
 */
#include "Storage/UserDefaults.h"

#include "Platform/DataDirectory.h"

#include <QSettings>

namespace {
constexpr auto kFileName = "preferences.ini";

// QSettings buffers its writes: sync() pushes them to the file, and only after it does status()
// tell whether that worked.
bool flush(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}
} // namespace

QString UserDefaults::filePath()
{
    return DataDirectory::path() + QLatin1Char('/') + QLatin1String(kFileName);
}

QVariant UserDefaults::value(const QString &key, const QVariant &fallback)
{
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key, fallback);
}

bool UserDefaults::contains(const QString &key)
{
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.contains(key);
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    return flush(settings);
}

bool UserDefaults::remove(const QString &key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(key);
    return flush(settings);
}
