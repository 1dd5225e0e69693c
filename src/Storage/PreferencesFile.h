// The preferences file: an INI file in the data directory that Settings keeps its values in.
// Read from the disk on every call, so a value one process writes is seen by the next; written
// through at once and replaced only once the new file is safely on the disk.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class PreferencesFile
{
public:
    // A file the INI reader cannot read is moved aside (to aside; empty when it could not be
    // moved) before anything is read or written; the handler hears of it.
    using SetAsideHandler = std::function<void(const QString &path, const QString &aside)>;

    // The INI file inside DataDirectory::path().
    static QString filePath();

    static QVariant value(const QString &key, const QVariant &fallback = QVariant());
    static bool contains(const QString &key);
    // False when the file could not be written; the old file then stays.
    static bool setValue(const QString &key, const QVariant &value);
    static bool remove(const QString &key);

    static void setSetAsideHandler(SetAsideHandler handler);
};
