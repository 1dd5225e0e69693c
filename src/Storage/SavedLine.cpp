/*
 * Compares saved lines and turns them into JSON records and back. Reading is strict about types
 * but lenient about absence: only ip_num must be present and not empty, and other absent fields
 * keep the defaults of a fresh SavedLine.
 */
#include "Storage/SavedLine.h"

namespace {
// A text field that is absent reads as empty; one of another type makes the record unusable.
bool readText(const QJsonObject &object, const char *key, QString *out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Null counts as absent; out stays untouched, so it keeps the empty text that fromJson()
    // starts with.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    *out = value.toString();
    return true;
}
} // namespace

bool SavedLine::operator==(const SavedLine &other) const
{
    return ipNum == other.ipNum && ip == other.ip && id == other.id && name == other.name &&
           province == other.province && city == other.city;
}

QJsonObject SavedLine::toJson() const
{
    QJsonObject object{{QStringLiteral("ip_num"), ipNum},
                       {QStringLiteral("ip"), ip},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("province"), province},
                       {QStringLiteral("city"), city}};
    // 0 means unknown, so the key is left out, and fromJson() then leaves id at 0 again.
    if (id != 0)
        object.insert(QStringLiteral("id"), id);
    return object;
}

std::optional<SavedLine> SavedLine::fromJson(const QJsonObject &object)
{
    SavedLine line;
    if (!readText(object, "ip_num", &line.ipNum) || line.ipNum.isEmpty() ||
        !readText(object, "ip", &line.ip) || !readText(object, "name", &line.name) ||
        !readText(object, "province", &line.province) || !readText(object, "city", &line.city))
        return std::nullopt;
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull()) {
        if (!id.isDouble())
            return std::nullopt;
        // The number arrives as a double, and the cast cuts off a fraction: 12.7 gives 12.
        line.id = qint64(id.toDouble());
    }
    return line;
}
