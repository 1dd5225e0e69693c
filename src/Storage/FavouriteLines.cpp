#include "Storage/FavouriteLines.h"

#include <QJsonObject>

namespace {
bool usable(const QJsonObject &record)
{
    return SavedLine::fromJson(record).has_value();
}

qsizetype indexOf(const QJsonArray &records, const QString &ipNum)
{
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records.at(i).toObject().value(QStringLiteral("ip_num")).toString() == ipNum)
            return i;
    return -1;
}
} // namespace

FavouriteLines::FavouriteLines(QObject *parent)
    : RecordStore(QStringLiteral("favourites.json"), QStringLiteral("favourites"), usable, parent)
{
    index();
    connect(this, &RecordStore::changed, this, &FavouriteLines::index);
}

QList<SavedLine> FavouriteLines::lines() const
{
    QList<SavedLine> lines;
    for (const QJsonValue &value : stored())
        if (const auto line = SavedLine::fromJson(value.toObject()))
            lines << *line;
    return lines;
}

bool FavouriteLines::add(const SavedLine &line, QString *error)
{
    if (!line.isValid()) {
        if (error)
            *error = QStringLiteral("a line without an address cannot be kept");
        return false;
    }
    bool full = false;
    const bool ok = change(
        [&](QJsonArray &records) {
            const qsizetype at = indexOf(records, line.ipNum);
            if (at >= 0) {
                if (records.at(at).toObject() == line.toJson())
                    return false;
                records.replace(at, line.toJson());
                return true;
            }
            if (records.size() >= MaximumLines) {
                full = true;
                return false;
            }
            records.append(line.toJson());
            return true;
        },
        error);
    if (ok && full && error)
        *error = QStringLiteral("the favourites hold %1 lines already; remove one first")
                     .arg(MaximumLines);
    return ok && !full;
}

bool FavouriteLines::remove(const QString &ipNum, bool *removed, QString *error)
{
    bool found = false;
    const bool ok = change(
        [&](QJsonArray &records) {
            const qsizetype at = indexOf(records, ipNum);
            found = at >= 0;
            if (found)
                records.removeAt(at);
            return found;
        },
        error);
    if (removed)
        *removed = ok && found;
    return ok;
}

void FavouriteLines::index()
{
    m_ipNums.clear();
    for (const QJsonValue &value : stored())
        m_ipNums.insert(value.toObject().value(QStringLiteral("ip_num")).toString());
}
