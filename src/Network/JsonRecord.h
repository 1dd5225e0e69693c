// Turns service answers into typed records and back. Each record declares its fields once
// (jsonFields()); the same typing rules apply to every record: a field takes its value from the
// JSON key of the same name, and a missing key, a null or a value of the wrong JSON type leaves
// the field absent.
#pragma once

#include "Network/JsonNumber.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

template <typename T> class JsonFields;

namespace JsonMapping {

// A record is a class with a static jsonFields() table.
template <typename T, typename = void> struct IsRecord : std::false_type
{
};
template <typename T> struct IsRecord<T, std::void_t<decltype(T::jsonFields())>> : std::true_type
{
};

// How one field type reads from and writes to JSON.
template <typename M, typename = void> struct Codec;

template <> struct Codec<QString>
{
    template <typename V> static bool read(const V &v, QString *out)
    {
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    }
    static QJsonValue write(const QString &s) { return s; }
};

// 64-bit integer fields take JSON numbers only; a fraction is cut toward zero.
template <> struct Codec<qint64>
{
    template <typename V> static bool read(const V &v, qint64 *out)
    {
        JsonNumber n;
        if (!JsonNumber::fromJson(v, &n))
            return false;
        *out = n.toInteger();
        return true;
    }
    static QJsonValue write(qint64 i) { return QJsonValue(i); }
};

template <> struct Codec<JsonNumber>
{
    template <typename V> static bool read(const V &v, JsonNumber *out)
    {
        return JsonNumber::fromJson(v, out);
    }
    static QJsonValue write(const JsonNumber &n) { return n.toJson(); }
};

template <> struct Codec<bool>
{
    template <typename V> static bool read(const V &v, bool *out)
    {
        if (!v.isBool())
            return false;
        *out = v.toBool();
        return true;
    }
    static QJsonValue write(bool b) { return b; }
};

// The untyped field keeps whatever value came (null still means absent).
template <> struct Codec<QJsonValue>
{
    template <typename V> static bool read(const V &v, QJsonValue *out)
    {
        *out = QJsonValue(v);
        return true;
    }
    static QJsonValue write(const QJsonValue &v) { return v; }
};

// A list of strings; elements that are not strings are left out.
template <> struct Codec<QStringList>
{
    template <typename V> static bool read(const V &v, QStringList *out)
    {
        if (!v.isArray())
            return false;
        const QJsonArray array = v.toArray();
        out->clear();
        out->reserve(array.size());
        for (auto it = array.constBegin(); it != array.constEnd(); ++it)
            if (it->isString())
                out->append(it->toString());
        return true;
    }
    static QJsonValue write(const QStringList &list) { return QJsonArray::fromStringList(list); }
};

template <typename R> struct Codec<R, std::enable_if_t<IsRecord<R>::value>>
{
    template <typename V> static bool read(const V &v, R *out)
    {
        if (!v.isObject())
            return false;
        R::jsonFields().read(*out, v.toObject());
        return true;
    }
    static QJsonValue write(const R &r) { return R::jsonFields().write(r); }
};

// A list of records; elements that are not objects are left out.
template <typename R> struct Codec<QList<R>, std::enable_if_t<IsRecord<R>::value>>
{
    template <typename V> static bool read(const V &v, QList<R> *out)
    {
        if (!v.isArray())
            return false;
        const QJsonArray array = v.toArray();
        out->clear();
        out->reserve(array.size());
        for (auto it = array.constBegin(); it != array.constEnd(); ++it) {
            if (!it->isObject())
                continue;
            R r;
            R::jsonFields().read(r, it->toObject());
            out->append(std::move(r));
        }
        return true;
    }
    static QJsonValue write(const QList<R> &list)
    {
        QJsonArray array;
        for (const R &r : list)
            array.append(R::jsonFields().write(r));
        return array;
    }
};

} // namespace JsonMapping

// The field table of record T: JSON key and member, in declaration order.
template <typename T> class JsonFields
{
public:
    // Adds a field; C may be a base class of T (the envelope's code, msg, ret).
    template <typename M, typename C> JsonFields &add(const char *name, std::optional<M> C::*member)
    {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to the record");
        std::optional<M> T::*const m = member;
        m_fields.push_back(Field{QString::fromLatin1(name), QLatin1String(name),
                                 [m](T &record, const QJsonValueConstRef &value) {
                                     M decoded{};
                                     if (JsonMapping::Codec<M>::read(value, &decoded))
                                         record.*m = std::move(decoded);
                                     else
                                         (record.*m).reset();
                                 },
                                 [m](T &record) { (record.*m).reset(); },
                                 [m](const T &record) -> QJsonValue {
                                     const auto &field = record.*m;
                                     return field ? JsonMapping::Codec<M>::write(*field)
                                                  : QJsonValue(QJsonValue::Undefined);
                                 }});
        return *this;
    }

    void read(T &record, const QJsonObject &object) const
    {
        for (const Field &f : m_fields) {
            const auto it = object.constFind(f.key);
            if (it == object.constEnd() || it->isNull() || it->isUndefined())
                f.clear(record);
            else
                f.assign(record, *it);
        }
    }

    // The present fields as a JSON object; absent fields are left out.
    QJsonObject write(const T &record) const
    {
        QJsonObject object;
        for (const Field &f : m_fields) {
            const QJsonValue v = f.toJson(record);
            if (!v.isUndefined())
                object.insert(f.name, v);
        }
        return object;
    }

    QStringList names() const
    {
        QStringList list;
        for (const Field &f : m_fields)
            list << f.name;
        return list;
    }

private:
    struct Field
    {
        QString name;
        QLatin1String key; // the same, for lookups without conversion (names are literals)
        // Values are read in place, without a copy of each one.
        std::function<void(T &, const QJsonValueConstRef &)> assign;
        std::function<void(T &)> clear;
        std::function<QJsonValue(const T &)> toJson;
    };
    std::vector<Field> m_fields;
};

// Entry points of the mapper.
class JsonRecord
{
public:
    template <typename T> static T fromObject(const QJsonObject &object)
    {
        T record;
        T::jsonFields().read(record, object);
        return record;
    }

    // The whole answer body as record T; nothing (and a description in error) when the body
    // is not a JSON object.
    template <typename T>
    static std::optional<T> fromJson(const QByteArray &body, QString *error = nullptr)
    {
        QJsonObject object;
        if (!parseObject(body, &object, error))
            return std::nullopt;
        return fromObject<T>(object);
    }

    template <typename T> static QJsonObject toObject(const T &record)
    {
        return T::jsonFields().write(record);
    }

    static bool parseObject(const QByteArray &body, QJsonObject *object, QString *error);
};
