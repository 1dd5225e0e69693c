#include "Storage/JsonListFile.h"

#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>

namespace {

// What the bytes of the file hold.
struct Parsed
{
    enum State {
        Absent,   // no file: an empty list
        Readable, // every record usable
        Partly,   // a valid list with some records this client cannot use
        Damaged,  // no list at all (not JSON, another shape, another version)
        Unreadable,
    };
    State state = Absent;
    QJsonArray records;
    QString error;
};

// The first free name beside path for a damaged copy; the time tells when it was set aside.
QString asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFile::exists(name) && n < 1000; ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

Parsed parse(const QString &path, const QString &key, const JsonListFile::Validator &validator)
{
    Parsed parsed;
    QFile file(path);
    if (!file.exists())
        return parsed;
    if (!file.open(QIODevice::ReadOnly)) {
        parsed.state = Parsed::Unreadable;
        parsed.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return parsed;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        parsed.state = Parsed::Unreadable;
        parsed.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return parsed;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject top = document.object();
    const QJsonValue list = top.value(key);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !list.isArray() ||
        top.value(QStringLiteral("version")).toInt(-1) != JsonListFile::Version) {
        parsed.state = Parsed::Damaged;
        return parsed;
    }
    parsed.state = Parsed::Readable;
    for (const QJsonValue &value : list.toArray()) {
        if (value.isObject() && validator(value.toObject()))
            parsed.records.append(value);
        else
            parsed.state = Parsed::Partly;
    }
    return parsed;
}

// Why the lock of path could not be taken: held by another program, or not to be made at all
// (a full disk, a folder that is not writable).
QString lockProblem(const QLockFile &lock, const QString &path)
{
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("%1 is being changed by another program").arg(path);
    return QStringLiteral("%1: cannot make its lock file beside it").arg(path);
}

} // namespace

JsonListFile::JsonListFile(QString fileName, QString key, Validator validator)
    : m_fileName(std::move(fileName)), m_key(std::move(key)), m_validator(std::move(validator))
{}

QString JsonListFile::path() const
{
    return DataDirectory::path() + QLatin1Char('/') + m_fileName;
}

JsonListFile::Reading JsonListFile::read() const
{
    const Parsed parsed = parse(path(), m_key, m_validator);
    if (parsed.state == Parsed::Absent || parsed.state == Parsed::Readable)
        return Reading{parsed.records, QString(), QString()};
    if (parsed.state == Parsed::Unreadable)
        return Reading{QJsonArray(), QString(), parsed.error};
    // Set aside under the lock: another program may be replacing the file right now.
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs))
        return Reading{parsed.records, QString(), lockProblem(lock, path())};
    return readUnlocked();
}

JsonListFile::Reading JsonListFile::readUnlocked() const
{
    const QString file = path();
    const Parsed parsed = parse(file, m_key, m_validator);
    Reading reading{parsed.records, QString(), parsed.error};
    if (parsed.state == Parsed::Damaged) {
        const QString aside = asideName(file);
        if (QFile::rename(file, aside))
            reading.setAsidePath = aside;
        else
            reading.error = QStringLiteral("%1 is damaged and could not be moved aside").arg(file);
    } else if (parsed.state == Parsed::Partly) {
        // The usable records stay; the whole old file is kept beside them.
        const QString aside = asideName(file);
        QString why;
        if (QFile::copy(file, aside) && write(parsed.records, &why))
            reading.setAsidePath = aside;
        else
            reading.error = why.isEmpty()
                                ? QStringLiteral("%1 holds records this client cannot read and "
                                                 "could not be copied aside")
                                      .arg(file)
                                : why;
    }
    if (!reading.setAsidePath.isEmpty())
        QFile::setPermissions(reading.setAsidePath, SafeFile::OwnerOnly);
    return reading;
}

bool JsonListFile::update(const std::function<bool(QJsonArray &)> &change, QString *error,
                          QString *setAside) const
{
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs)) {
        if (error)
            *error = lockProblem(lock, path());
        return false;
    }
    Reading reading = readUnlocked();
    if (setAside)
        *setAside = reading.setAsidePath;
    if (!reading.error.isEmpty()) {
        if (error)
            *error = reading.error;
        return false;
    }
    if (!change(reading.records))
        return true;
    return write(reading.records, error);
}

bool JsonListFile::write(const QJsonArray &records, QString *error) const
{
    const QJsonObject top{{QStringLiteral("version"), Version}, {m_key, records}};
    return SafeFile::write(path(), QJsonDocument(top).toJson(QJsonDocument::Indented), error);
}
