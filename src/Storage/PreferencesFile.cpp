#include "Storage/PreferencesFile.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <functional>

namespace {
constexpr auto kFileName = "preferences.ini";

PreferencesFile::SetAsideHandler &setAsideHandler()
{
    static PreferencesFile::SetAsideHandler handler;
    return handler;
}

// A file the INI reader cannot read is moved aside once, and the handler told where it went;
// writing into it would drop every value the reader could not make out (the installation id
// among them).
void setAsideWhenDamaged(const QString &path)
{
    if (!QFile::exists(path))
        return;
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::FormatError)
        return;
    QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        aside.clear();
    if (setAsideHandler())
        setAsideHandler()(path, aside);
}

// Qt's settings reader keeps what it read of a file until the file's size or time changes. A
// new file of the same size written within one tick of the file system's clock would read as
// the old one: its time is set past the old file's, so every version has a time of its own.
struct FileStamp
{
    qint64 size = -1; // -1: no file
    QDateTime modified;

    static FileStamp of(const QString &path)
    {
        const QFileInfo info(path);
        return info.exists() ? FileStamp{info.size(), info.lastModified()} : FileStamp();
    }
};

void keepTimesApart(const QString &path, const FileStamp &before)
{
    const FileStamp after = FileStamp::of(path);
    if (before.size < 0 || after.size != before.size || after.modified > before.modified)
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(before.modified.addMSecs(1), QFileDevice::FileModificationTime);
}

// Writes the changed settings beside the file with Qt's INI writer and proves that what is on
// the disk holds every key (Qt's save has reported success on a full disk and left a short or
// empty file); only then replaces the file safely. On any failure the old file stays.
bool write(const std::function<void(QSettings &)> &change)
{
    const QString path = PreferencesFile::filePath();
    setAsideWhenDamaged(path);
    const QString pattern = path + QStringLiteral(".XXXXXX");
    QTemporaryFile scratch(pattern);
    if (!scratch.open())
        return false;
    scratch.close();
    QStringList keys;
    {
        const QSettings current(path, QSettings::IniFormat);
        QSettings next(scratch.fileName(), QSettings::IniFormat);
        for (const QString &key : current.allKeys())
            next.setValue(key, current.value(key));
        change(next);
        next.sync();
        if (next.status() != QSettings::NoError)
            return false;
        keys = next.allKeys();
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    written.close();
    if (!keys.isEmpty() && !bytes.endsWith('\n'))
        return false;
    {
        // Read from a name Qt has not seen, so the keys come from the disk, not its cache.
        QTemporaryFile check(pattern);
        if (!check.open() || check.write(bytes) != bytes.size() || !check.flush())
            return false;
        check.close();
        const QSettings reread(check.fileName(), QSettings::IniFormat);
        QStringList found = reread.allKeys();
        found.sort();
        keys.sort();
        if (reread.status() != QSettings::NoError || found != keys)
            return false;
    }
    const FileStamp before = FileStamp::of(path);
    if (!SafeFile::write(path, bytes))
        return false;
    keepTimesApart(path, before);
    return true;
}

} // namespace

QString PreferencesFile::filePath()
{
    return DataDirectory::path() + QLatin1Char('/') + QLatin1String(kFileName);
}

QVariant PreferencesFile::value(const QString &key, const QVariant &fallback)
{
    setAsideWhenDamaged(filePath());
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key, fallback);
}

bool PreferencesFile::contains(const QString &key)
{
    setAsideWhenDamaged(filePath());
    const QSettings settings(filePath(), QSettings::IniFormat);
    return settings.contains(key);
}

bool PreferencesFile::setValue(const QString &key, const QVariant &value)
{
    return write([&](QSettings &settings) { settings.setValue(key, value); });
}

bool PreferencesFile::remove(const QString &key)
{
    return write([&](QSettings &settings) { settings.remove(key); });
}

void PreferencesFile::setSetAsideHandler(SetAsideHandler handler)
{
    setAsideHandler() = std::move(handler);
}
