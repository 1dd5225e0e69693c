#include "Storage/AddressRecord.h"

namespace {
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}
} // namespace

std::optional<double> AddressRecord::heldSeconds() const
{
    if (isOpen() || !start.isValid())
        return std::nullopt;
    return double(start.msecsTo(end)) / 1000.0;
}

QJsonObject AddressRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("start"), timeText(start)},
                       {QStringLiteral("ip"), ip},
                       {QStringLiteral("province"), province},
                       {QStringLiteral("city"), city},
                       {QStringLiteral("line"), line.toJson()}};
    if (end.isValid())
        object.insert(QStringLiteral("end"), timeText(end));
    return object;
}

std::optional<AddressRecord> AddressRecord::fromJson(const QJsonObject &object)
{
    AddressRecord record;
    record.start = timeOf(object.value(QStringLiteral("start")));
    const QJsonValue end = object.value(QStringLiteral("end"));
    if (!end.isUndefined() && !end.isNull()) {
        record.end = timeOf(end);
        if (!record.end.isValid())
            return std::nullopt;
    }
    const QJsonValue ip = object.value(QStringLiteral("ip"));
    const QJsonValue province = object.value(QStringLiteral("province"));
    const QJsonValue city = object.value(QStringLiteral("city"));
    const auto line = SavedLine::fromJson(object.value(QStringLiteral("line")).toObject());
    if (!record.start.isValid() || !ip.isString() || !line ||
        !(province.isString() || province.isUndefined()) ||
        !(city.isString() || city.isUndefined()))
        return std::nullopt;
    record.ip = ip.toString();
    record.province = province.toString();
    record.city = city.toString();
    record.line = *line;
    return record;
}
