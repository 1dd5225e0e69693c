#include "app/cli/CliSchema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

QString commandDefinition(const QString &command)
{
    return QStringLiteral("cmd-") + command;
}

// The schema's type, without null (["integer","null"] is integer).
QString typeOf(const QJsonObject &schema)
{
    const QJsonValue type = schema.value(QStringLiteral("type"));
    if (type.isString())
        return type.toString();
    for (const QJsonValue &t : type.toArray())
        if (t.toString() != QLatin1String("null"))
            return t.toString();
    return QString();
}

std::optional<double> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

const CliSchema &CliSchema::instance()
{
    static const CliSchema schema;
    return schema;
}

CliSchema::CliSchema()
{
    QFile file(QStringLiteral(":/cli/orvaneip-cli.schema.json"));
    if (file.open(QIODevice::ReadOnly))
        m_root = QJsonDocument::fromJson(file.readAll()).object();
    Q_ASSERT_X(!m_root.isEmpty(), "CliSchema", "the output schema is not compiled in");
}

QJsonObject CliSchema::definition(const QString &name) const
{
    return m_root.value(QStringLiteral("$defs")).toObject().value(name).toObject();
}

QJsonObject CliSchema::resolved(const QJsonObject &schema) const
{
    static const QString local = QStringLiteral("#/$defs/");
    // "anyOf": [X, null] is X that may be null.
    for (const QJsonValue &branch : schema.value(QStringLiteral("anyOf")).toArray())
        if (branch.toObject().value(QStringLiteral("type")).toString() != QLatin1String("null"))
            return resolved(branch.toObject());
    const QString ref = schema.value(QStringLiteral("$ref")).toString();
    if (!ref.startsWith(local))
        return schema;
    return resolved(definition(ref.mid(local.size())));
}

QList<QJsonObject> CliSchema::shapes(const QString &command) const
{
    const QJsonObject def = resolved(definition(commandDefinition(command)));
    const QJsonArray branches = def.value(QStringLiteral("oneOf")).toArray();
    if (branches.isEmpty())
        return {def};
    QList<QJsonObject> list;
    for (const QJsonValue &b : branches)
        list << resolved(b.toObject());
    return list;
}

QString CliSchema::records(const QString &command) const
{
    return definition(commandDefinition(command)).value(QStringLiteral("x-records")).toString();
}

QStringList CliSchema::defaultFields(const QString &command) const
{
    QStringList list;
    for (const QJsonValue &f :
         definition(commandDefinition(command)).value(QStringLiteral("x-fields")).toArray())
        list << f.toString();
    return list;
}

void CliSchema::collect(const QJsonObject &schema, const QString &prefix, QStringList *out) const
{
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString name = prefix + it.key();
        if (!out->contains(name))
            *out << name;
        const QJsonObject property = resolved(it.value().toObject());
        if (typeOf(property) == QLatin1String("object"))
            collect(property, name + QLatin1Char('.'), out);
    }
}

QStringList CliSchema::fields(const QString &command) const
{
    const QString list = records(command);
    QStringList out;
    for (const QJsonObject &shape : shapes(command)) {
        const QJsonObject items = resolved(shape.value(QStringLiteral("properties"))
                                               .toObject()
                                               .value(list)
                                               .toObject()
                                               .value(QStringLiteral("items"))
                                               .toObject());
        collect(list.isEmpty() || items.isEmpty() ? shape : items, QString(), &out);
    }
    return out;
}

QJsonObject CliSchema::typed(const QJsonObject &raw, const QString &name) const
{
    const QJsonObject properties =
        resolved(definition(name)).value(QStringLiteral("properties")).toObject();
    QJsonObject out;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        out.insert(it.key(), coerce(raw.value(it.key()), resolved(it.value().toObject())));
    return out;
}

QJsonValue CliSchema::coerce(const QJsonValue &value, const QJsonObject &schema) const
{
    const QString type = typeOf(schema);
    if (type == QLatin1String("integer")) {
        // A percentage or a count written with a fraction keeps its whole part's meaning.
        const std::optional<double> n = numberOf(value);
        return n ? QJsonValue(qint64(std::llround(*n))) : QJsonValue();
    }
    if (type == QLatin1String("number")) {
        const std::optional<double> n = numberOf(value);
        return n ? QJsonValue(*n) : QJsonValue();
    }
    if (type == QLatin1String("boolean")) {
        if (value.isBool())
            return value;
        const QString t =
            value.isDouble() ? QString::number(value.toDouble()) : value.toString().trimmed();
        if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return QJsonValue();
    }
    if (type == QLatin1String("string")) {
        if (value.isString())
            return value;
        if (value.isDouble()) {
            const double d = value.toDouble();
            return d == std::floor(d) && std::fabs(d) < 9e15 ? QString::number(qint64(d))
                                                             : QString::number(d);
        }
        return QJsonValue();
    }
    if (type == QLatin1String("object") && value.isObject()) {
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        QJsonObject out;
        for (auto it = properties.begin(); it != properties.end(); ++it)
            out.insert(it.key(),
                       coerce(value.toObject().value(it.key()), resolved(it.value().toObject())));
        return out;
    }
    return QJsonValue();
}
