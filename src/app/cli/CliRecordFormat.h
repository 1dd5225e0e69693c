// How the commands show the service's records: the JSON objects of --json and the readable
// lines of text mode.
#pragma once

#include "Network/Order.h"
#include "Network/Package.h"
#include "Network/RandomLine.h"
#include "Network/ServiceLine.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class CliRecordFormat
{
public:
    // A line as the schema's "line" describes it (id, name, province, city, ip, ip_num, port,
    // load, is_super), null where the service gave nothing.
    static QJsonObject line(const ServiceLine &line);
    static QJsonObject line(const RandomLine &line);
    static QString lineText(const ServiceLine &line);
    static QString lineText(const RandomLine &line);
    static QString packageText(const Package &package);
    static QString orderText(const Order &order);

    static QString text(const std::optional<QString> &value) { return value.value_or(QString()); }
    // The text a person reads for a field: "none" when it is empty.
    static QString shown(const QString &text)
    {
        return text.isEmpty() ? QStringLiteral("none") : text;
    }
    static QString text(const std::optional<JsonNumber> &value)
    {
        return value ? value->toText() : QString();
    }
    static QString text(const std::optional<qint64> &value)
    {
        return value ? QString::number(*value) : QString();
    }
    static QJsonValue json(const std::optional<QString> &value)
    {
        return value ? QJsonValue(*value) : QJsonValue();
    }
    static QJsonValue json(const std::optional<JsonNumber> &value)
    {
        return value ? value->toJson() : QJsonValue();
    }
    static QJsonValue json(const std::optional<qint64> &value)
    {
        return value ? QJsonValue(*value) : QJsonValue();
    }
    // A yes/no the service writes as text ("true", "1", "false", "0") as a JSON boolean; null
    // when it is neither.
    static QJsonValue flag(const QString &text);
    // A number the service writes as text as a JSON number; null when it is none.
    static QJsonValue number(const QString &text);
    // A point in time given in seconds since 1970, as local date and time.
    static QString time(const std::optional<qint64> &seconds);
};
