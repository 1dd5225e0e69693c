#include "Storage/RecordStore.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

RecordStore::RecordStore(const QString &fileName, const QString &key,
                         JsonListFile::Validator validator, QObject *parent)
    : QObject(parent), m_file(fileName, key, std::move(validator))
{
    const JsonListFile::Reading reading = m_file.read();
    m_records = reading.records;
    m_readError = reading.error;
    // Nobody listens yet: the owner asks setAsidePath() once it is connected.
    m_setAside = reading.setAsidePath;
}

RecordStore::~RecordStore() = default;

void RecordStore::reload()
{
    take(m_file.read());
}

void RecordStore::setWatching(bool on)
{
    if (!on) {
        m_watcher.reset();
        return;
    }
    if (m_watcher)
        return;
    // The file is replaced by a rename, so its folder is watched, not the file.
    m_watcher = std::make_unique<QFileSystemWatcher>();
    m_watcher->addPath(QFileInfo(path()).absolutePath());
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, &RecordStore::reload);
}

bool RecordStore::change(const std::function<bool(QJsonArray &)> &edit, QString *error)
{
    QString aside;
    QJsonArray edited;
    const bool ok = m_file.update(
        [&](QJsonArray &records) {
            const bool edits = edit(records);
            edited = records;
            return edits;
        },
        error, &aside);
    noteSetAside(aside);
    if (!ok) {
        // What another program wrote meanwhile is shown all the same.
        reload();
        return false;
    }
    m_readError.clear();
    if (edited != m_records) {
        m_records = edited;
        Q_EMIT changed();
    }
    return true;
}

bool RecordStore::clear(QString *error)
{
    return change(
        [](QJsonArray &records) {
            if (records.isEmpty())
                return false;
            records = QJsonArray();
            return true;
        },
        error);
}

void RecordStore::take(const JsonListFile::Reading &reading)
{
    noteSetAside(reading.setAsidePath);
    m_readError = reading.error;
    if (!reading.error.isEmpty())
        return; // the records of the last good reading stay shown
    if (reading.records == m_records)
        return;
    m_records = reading.records;
    Q_EMIT changed();
}

void RecordStore::noteSetAside(const QString &asidePath)
{
    if (asidePath.isEmpty())
        return;
    m_setAside = asidePath;
    Q_EMIT fileSetAside(asidePath);
}
