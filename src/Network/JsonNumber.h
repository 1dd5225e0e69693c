// A JSON number kept as it came from the service, integer or fractional, for fields the callers
// read as an integer, a double or decimal text.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

class JsonNumber
{
public:
    JsonNumber() = default;
    static JsonNumber fromInteger(qint64 value);
    static JsonNumber fromDouble(double value);
    // Nothing unless the value is a JSON number.
    static bool fromJson(const QJsonValue &value, JsonNumber *out);
    static bool fromJson(const QJsonValueConstRef &value, JsonNumber *out);

    bool isInteger() const { return m_integer; }
    // The value as an integer; a fractional value is cut toward zero.
    qint64 toInteger() const;
    double toDouble() const { return m_integer ? double(m_int) : m_double; }
    // Decimal text: "3" for an integer, the shortest exact form ("37.5") for a fraction.
    QString toText() const;
    QJsonValue toJson() const;

    bool operator==(const JsonNumber &other) const;
    bool operator!=(const JsonNumber &other) const { return !(*this == other); }

private:
    bool m_integer = true;
    qint64 m_int = 0;
    double m_double = 0.0;
};
