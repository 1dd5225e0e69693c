/*
 * Keeps the lines last used, the most recent first, each as its own JSON fields plus a time of
 * use. One conversion, entryOf, decides both which records the store accepts and what entries()
 * returns. use() changes the list through the base class's change().
 */
#include "Storage/RecentLines.h"

#include <QJsonObject>

namespace {
const QString UsedAtKey = QStringLiteral("used_at");

std::optional<RecentLines::Entry> entryOf(const QJsonObject &record)
{
    const auto line = SavedLine::fromJson(record);
    const QDateTime at =
        QDateTime::fromString(record.value(UsedAtKey).toString(), Qt::ISODateWithMs);
    // A missing time reads as empty text, which gives an invalid date, so such a record is refused
    // like one without a usable line.
    if (!line || !at.isValid())
        return std::nullopt;
    return RecentLines::Entry{*line, at};
}

bool usable(const QJsonObject &record)
{
    return entryOf(record).has_value();
}
} // namespace

RecentLines::RecentLines(QObject *parent)
    : RecordStore(QStringLiteral("recent-lines.json"), QStringLiteral("recent"), usable, parent)
{}

QList<RecentLines::Entry> RecentLines::entries() const
{
    QList<Entry> entries;
    for (const QJsonValue &value : stored())
        if (const auto entry = entryOf(value.toObject()))
            entries << *entry;
    return entries;
}

bool RecentLines::use(const SavedLine &line, const QDateTime &at, QString *error)
{
    if (!line.isValid()) {
        if (error)
            *error = QStringLiteral("a line without an address cannot be kept");
        return false;
    }
    return change(
        [&](QJsonArray &records) {
            // Runs from the end because removeAt shifts the later records down; going forward
            // would skip the one after each removal.
            for (qsizetype i = records.size() - 1; i >= 0; --i)
                if (records.at(i).toObject().value(QStringLiteral("ip_num")).toString() ==
                    line.ipNum)
                    records.removeAt(i);
            QJsonObject record = line.toJson();
            record.insert(UsedAtKey, at.toUTC().toString(Qt::ISODateWithMs));
            records.prepend(record);
            // Trimmed after the old record of the same address is gone, so using a kept line again
            // in a full list pushes no other line out.
            while (records.size() > MaximumLines)
                records.removeLast();
            return true;
        },
        error);
}
