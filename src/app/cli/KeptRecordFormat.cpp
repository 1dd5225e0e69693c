/*
 * Turns stored records into JSON objects and tab-separated text rows, and holds the steps that
 * commands on a record store share. The JSON has times in UTC and null for what is unknown, while
 * the text has local times for a person to read. A command calls usable before it reads its store,
 * then builds objects and rows together and hands both to printList, or calls clear. printList and
 * clear end the command themselves, as usable does when it returns false, so a caller must not
 * finish it again.
 */
#include "app/cli/KeptRecordFormat.h"

#include "Storage/RecordStore.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliRecordFormat.h"

namespace {
// An invalid time gives an empty string; utcOrNull is for fields where a missing time is normal,
// such as the end of an address still held.
QString utc(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QJsonValue utcOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(utc(time)) : QJsonValue();
}

// Trimming removes the joining space when province or city is empty.
QString place(const QString &province, const QString &city)
{
    return CliRecordFormat::shown((province + QLatin1Char(' ') + city).trimmed());
}
} // namespace

QJsonObject KeptRecordFormat::line(const SavedLine &line)
{
    // An id of 0 stands for unknown and becomes null.
    return {{QStringLiteral("ip_num"), line.ipNum},
            {QStringLiteral("ip"), line.ip},
            {QStringLiteral("id"), line.id != 0 ? QJsonValue(line.id) : QJsonValue()},
            {QStringLiteral("name"), line.name},
            {QStringLiteral("province"), line.province},
            {QStringLiteral("city"), line.city}};
}

QString KeptRecordFormat::lineText(const SavedLine &line)
{
    // All values go into one arg call, so a "%2" inside a line's name is not taken for a
    // placeholder.
    return QStringLiteral("%1\t%2\t%3")
        .arg(line.ipNum, CliRecordFormat::shown(line.name), place(line.province, line.city));
}

// The line's own fields with used_at added at the same level; address, by contrast, nests its line
// under a "line" key.
QJsonObject KeptRecordFormat::recent(const RecentLines::Entry &entry)
{
    QJsonObject object = line(entry.line);
    object.insert(QStringLiteral("used_at"), utc(entry.usedAt));
    return object;
}

QString KeptRecordFormat::recentText(const RecentLines::Entry &entry)
{
    return localTime(entry.usedAt) + QLatin1Char('\t') + lineText(entry.line);
}

QJsonObject KeptRecordFormat::address(const AddressRecord &record)
{
    // Optional: without a value, held_seconds becomes null.
    const auto held = record.heldSeconds();
    return {{QStringLiteral("start"), utc(record.start)},
            {QStringLiteral("end"), utcOrNull(record.end)},
            {QStringLiteral("held_seconds"), held ? QJsonValue(*held) : QJsonValue()},
            {QStringLiteral("ip"), record.ip},
            {QStringLiteral("province"), record.province},
            {QStringLiteral("city"), record.city},
            {QStringLiteral("line"), line(record.line)}};
}

QString KeptRecordFormat::addressText(const AddressRecord &record)
{
    const auto held = record.heldSeconds();
    // held is read only for a record that is not open, so a closed record must have a held time.
    // 90 seconds show as "for 90.0 s".
    const QString time = record.isOpen()
                             ? QStringLiteral("not ended")
                             : QStringLiteral("for %1 s").arg(QString::number(*held, 'f', 1));
    return QStringLiteral("%1\t%2\t%3\t%4\t%5 (%6)")
        .arg(localTime(record.start), time, CliRecordFormat::shown(record.ip),
             place(record.province, record.city), CliRecordFormat::shown(record.line.name),
             record.line.ipNum);
}

QString KeptRecordFormat::localTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// objects and rows must describe the same records, since emptiness is judged by rows alone. With
// JSON an empty list is still printed, as an empty array under its key; as text, only the note
// appears.
void KeptRecordFormat::printList(CliContext &ctx, const QString &key, const QJsonArray &objects,
                                 const QStringList &rows, const QString &emptyNote)
{
    if (rows.isEmpty())
        ctx.aside(emptyNote);
    // An empty list prints no row, not an empty line.
    if (!rows.isEmpty() || ctx.json)
        ctx.print(rows.join(QLatin1Char('\n')), {{key, objects}});
    ctx.finish(CliContext::Success);
}

// count must be taken by the caller beforehand, as the store no longer knows it after clearing. If
// clearing fails, nothing is reported as forgotten.
void KeptRecordFormat::clear(CliContext &ctx, RecordStore &store, int count, const QString &what)
{
    QString error;
    if (!store.clear(&error)) {
        ctx.storageError(QStringLiteral("the %1 were not forgotten: %2").arg(what, error));
        return;
    }
    ctx.print(QStringLiteral("forgot %1 %2").arg(count).arg(what),
              {{QStringLiteral("cleared"), count}});
    ctx.finish(CliContext::Success);
}

// An unreadable file stops the command, whereas a damaged one that was set aside only causes a
// note, and the command goes on with the new, empty store.
bool KeptRecordFormat::usable(CliContext &ctx, const RecordStore &store, const QString &what)
{
    if (!store.readError().isEmpty()) {
        ctx.storageError(QStringLiteral("the %1 cannot be read: %2").arg(what, store.readError()));
        return false;
    }
    noteSetAside(ctx, store, what);
    return true;
}

void KeptRecordFormat::noteSetAside(CliContext &ctx, const RecordStore &store, const QString &what)
{
    // An empty path means that nothing was set aside, and then nothing is said.
    if (!store.setAsidePath().isEmpty())
        ctx.note(QStringLiteral("the file of the %1 was damaged; what it held is kept as %2 and "
                                "the %1 start anew")
                     .arg(what, store.setAsidePath()));
}
