// A list of records kept as one JSON file in the data directory ({"version":1,"<key>":[…]}):
// read whole, changed under a lock so the window and the command line never lose each other's
// change, and replaced only once the new file is safely on the disk. A file that cannot be
// read is set aside under a name of its own and reported, never overwritten: what it held can
// still be recovered by hand.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class JsonListFile
{
public:
    // The version this client writes; a file of another version is set aside like a damaged one.
    static constexpr int Version = 1;
    // How long a change waits for another program's change to end.
    static constexpr int LockWaitMs = 5000;

    // Whether a record read from the file is one this store can use.
    using Validator = std::function<bool(const QJsonObject &record)>;

    struct Reading
    {
        QJsonArray records; // the usable records, in the file's order
        // Not empty when the file was damaged: where its old contents now lie. A file with
        // only some unusable records is copied there and keeps the usable ones.
        QString setAsidePath;
        // Not empty when the file exists but cannot be read (permissions, an I/O error); it is
        // then left as it is and nothing is written over it.
        QString error;
    };

    // fileName inside DataDirectory::path() (the directory is looked up at each access, so a
    // --data-dir chosen later applies); key names the list inside the file.
    JsonListFile(QString fileName, QString key, Validator validator);

    QString path() const;

    // Reads the list. A damaged file is set aside first (see Reading).
    Reading read() const;
    // Reads the list under the lock, lets change edit it and writes it back when change
    // returns true. False, with error set, when the lock, the reading or the writing failed;
    // the file is then as it was. setAside reports a damaged file met on the way.
    bool update(const std::function<bool(QJsonArray &records)> &change, QString *error,
                QString *setAside = nullptr) const;

private:
    Reading readUnlocked() const;
    bool write(const QJsonArray &records, QString *error) const;

    QString m_fileName;
    QString m_key;
    Validator m_validator;
};
