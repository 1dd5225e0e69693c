// The application's user defaults: a few settings kept in an INI file in the data directory.
#pragma once

#include <QString>
#include <QVariant>

class UserDefaults
{
public:
    // The INI file inside DataDirectory::path().
    static QString filePath();

    // Read from the file on every call, so a value one process writes is seen by the next.
    static QVariant value(const QString &key, const QVariant &fallback = QVariant());
    static bool contains(const QString &key);
    // Written through to the file at once; false when it could not be written.
    static bool setValue(const QString &key, const QVariant &value);
    static bool remove(const QString &key);
};
