// The common part of the client's small stores (favourites, recent lines, the address
// history): one JSON list file, the records of its last reading, and signals when they change
// or when a damaged file had to be set aside. Each program holds its own store; one that
// watches sees the changes another program (the command line beside the window) makes.
#pragma once

#include "Storage/JsonListFile.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFileSystemWatcher;

class RecordStore : public QObject
{
    Q_OBJECT
public:
    ~RecordStore() override;

    QString path() const { return m_file.path(); }
    // Reads the file again; changed() when what it holds is not what was read before.
    void reload();
    // Follows the file while the program runs (the window); the command line reads once.
    void setWatching(bool on);
    // Why the file could not be read at the last reading; empty when it could.
    QString readError() const { return m_readError; }
    // Where the last damaged file was set aside; empty when none was in this run.
    QString setAsidePath() const { return m_setAside; }
    // Forgets every record; false, with error set, when the file could not be written.
    bool clear(QString *error = nullptr);

Q_SIGNALS:
    void changed();
    // The file could not be read as it was; its contents now lie at asidePath.
    void fileSetAside(const QString &asidePath);

protected:
    RecordStore(const QString &fileName, const QString &key, JsonListFile::Validator validator,
                QObject *parent);

    // The records of the last reading, in the file's order.
    const QJsonArray &stored() const { return m_records; }
    // Reads the newest file under the lock, lets change edit the records and writes them when
    // it returns true; false, with error set, when nothing could be written.
    bool change(const std::function<bool(QJsonArray &records)> &edit, QString *error);

private:
    void take(const JsonListFile::Reading &reading);
    void noteSetAside(const QString &asidePath);

    JsonListFile m_file;
    QJsonArray m_records;
    QString m_readError;
    QString m_setAside;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};
