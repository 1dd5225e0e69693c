// A JSON number kept as it came from the service.
#include "Network/JsonNumber.h"

#include <QLocale>
#include <QVariant>

#include <cmath>
#include <limits>

// Holds a number either as a 64-bit integer or as a double, with m_integer telling which member
// counts. Both fromJson overloads run through one template that picks the form, and the
// conversions and the comparison then branch on that flag.
JsonNumber JsonNumber::fromInteger(qint64 value)
{
    JsonNumber n;
    n.m_integer = true;
    n.m_int = value;
    return n;
}

JsonNumber JsonNumber::fromDouble(double value)
{
    JsonNumber n;
    n.m_integer = false;
    n.m_double = value;
    return n;
}

namespace {

template <typename V> bool numberFromJson(const V &value, JsonNumber *out)
{
    // isDouble() is true for integral JSON numbers too; a false return leaves out untouched.
    if (!value.isDouble())
        return false;
    // The JSON reader keeps integral literals as 64-bit integers and everything else as a double.
    const QVariant v = value.toVariant();
    *out = v.metaType().id() == QMetaType::LongLong ? JsonNumber::fromInteger(v.toLongLong())
                                                    : JsonNumber::fromDouble(value.toDouble());
    return true;
}

} // namespace

bool JsonNumber::fromJson(const QJsonValue &value, JsonNumber *out)
{
    return numberFromJson(value, out);
}

bool JsonNumber::fromJson(const QJsonValueConstRef &value, JsonNumber *out)
{
    return numberFromJson(value, out);
}

qint64 JsonNumber::toInteger() const
{
    if (m_integer)
        return m_int;
    // NaN would slip past both range tests below and reach the cast.
    if (!std::isfinite(m_double))
        return 0;
    // The literal rounds up to 2^63 as a double, one past the largest qint64, so >= must catch it
    // before the cast, which would be undefined there.
    constexpr double limit = 9223372036854775807.0;
    if (m_double >= limit)
        return std::numeric_limits<qint64>::max();
    if (m_double <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(m_double));
}

QString JsonNumber::toText() const
{
    return m_integer ? QString::number(m_int)
                     : QString::number(m_double, 'g', QLocale::FloatingPointShortest);
}

QJsonValue JsonNumber::toJson() const
{
    return m_integer ? QJsonValue(m_int) : QJsonValue(m_double);
}

bool JsonNumber::operator==(const JsonNumber &other) const
{
    // Two integers compare exactly: 9007199254740993 and 9007199254740992 differ here but would be
    // equal as doubles.
    if (m_integer && other.m_integer)
        return m_int == other.m_int;
    return toDouble() == other.toDouble();
}
