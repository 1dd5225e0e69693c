#include "Storage/AddressHistory.h"

#include <QJsonObject>
#include <QStringList>

namespace {
bool usable(const QJsonObject &record)
{
    return AddressRecord::fromJson(record).has_value();
}

// A name that comes from the service ends up in a spreadsheet: a leading =, +, -, @ or a
// control character would make it a formula there.
QString csvField(const QString &text)
{
    QString field = text;
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QString csvTime(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}
} // namespace

AddressHistory::AddressHistory(QObject *parent)
    : RecordStore(QStringLiteral("address-history.json"), QStringLiteral("addresses"), usable,
                  parent)
{}

QList<AddressRecord> AddressHistory::records(const QDateTime &since) const
{
    QList<AddressRecord> records;
    for (const QJsonValue &value : stored()) {
        const auto record = AddressRecord::fromJson(value.toObject());
        if (!record)
            continue;
        if (since.isValid() && !record->isOpen() && record->end < since)
            continue;
        records << *record;
    }
    return records;
}

std::optional<AddressRecord> AddressHistory::current() const
{
    if (stored().isEmpty())
        return std::nullopt;
    const auto newest = AddressRecord::fromJson(stored().last().toObject());
    if (!newest || !newest->isOpen())
        return std::nullopt;
    return newest;
}

bool AddressHistory::begin(const AddressRecord &record, QString *error)
{
    return change(
        [&](QJsonArray &records) {
            if (!records.isEmpty()) {
                auto last = AddressRecord::fromJson(records.last().toObject());
                if (last && last->isOpen()) {
                    last->end = qMax(last->start, record.start);
                    records.replace(records.size() - 1, last->toJson());
                }
            }
            records.append(record.toJson());
            while (records.size() > MaximumRecords)
                records.removeFirst();
            return true;
        },
        error);
}

bool AddressHistory::finish(const QString &ip, const QDateTime &end, QString *error)
{
    return change(
        [&](QJsonArray &records) {
            if (records.isEmpty())
                return false;
            auto last = AddressRecord::fromJson(records.last().toObject());
            if (!last || !last->isOpen() || last->ip != ip)
                return false;
            last->end = qMax(last->start, end);
            records.replace(records.size() - 1, last->toJson());
            return true;
        },
        error);
}

QByteArray AddressHistory::toCsv(const QList<AddressRecord> &records)
{
    QString csv = QStringLiteral("start,end,held_seconds,ip,province,city,line,line_address,"
                                 "line_province,line_city\r\n");
    for (const AddressRecord &r : records) {
        const auto held = r.heldSeconds();
        const QStringList fields{csvTime(r.start),
                                 csvTime(r.end),
                                 held ? QString::number(*held, 'f', 1) : QString(),
                                 csvField(r.ip),
                                 csvField(r.province),
                                 csvField(r.city),
                                 csvField(r.line.name),
                                 csvField(r.line.ipNum),
                                 csvField(r.line.province),
                                 csvField(r.line.city)};
        csv += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}
