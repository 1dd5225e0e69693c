// One XML property-list file holding a dictionary, read whole and replaced whole.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class PropertyListFile
{
public:
    explicit PropertyListFile(const QString &path) : m_path(path) {}

    const QString &path() const { return m_path; }

    // The top-level dictionary: strings, integers, reals, booleans, dates, data, arrays and
    // dictionaries. Nothing when the file is absent, unreadable or not a dictionary plist.
    std::optional<QVariantMap> readDictionary() const;
    // Replaces the file atomically (a crash or a full disk leaves the old file or the new one,
    // never half); false, with error set when given, when the new one is not on the disk.
    bool writeDictionary(const QVariantMap &dictionary, QString *error = nullptr) const;

private:
    QString m_path;
};
