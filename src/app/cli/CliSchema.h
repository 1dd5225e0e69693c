// The output of every command as orvaneip-cli.schema.json (compiled into the program)
// describes it: the types of the service's records, which list a command's terse form prints
// a row for, and the fields that form prints unless -f names others.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class CliSchema
{
public:
    static const CliSchema &instance();

    // The list whose items are a command's rows in the terse form ("lines"); empty: the
    // object itself is the row.
    QString records(const QString &command) const;
    // The fields the terse form prints when -f names none.
    QStringList defaultFields(const QString &command) const;
    // Every field a row of the command can have, nested ones dotted ("use_detail.last").
    QStringList fields(const QString &command) const;
    // A record of the service typed as its definition says: numbers are numbers, yes/no are
    // booleans, a field the answer lacks (or that is no such value) is null, and fields the
    // definition does not name are left out.
    QJsonObject typed(const QJsonObject &raw, const QString &definition) const;

private:
    CliSchema();
    QJsonObject definition(const QString &name) const;
    QJsonObject resolved(const QJsonObject &schema) const;
    // The object schemas a command's lines can follow (the branches of a oneOf, or one).
    QList<QJsonObject> shapes(const QString &command) const;
    void collect(const QJsonObject &schema, const QString &prefix, QStringList *out) const;
    QJsonValue coerce(const QJsonValue &value, const QJsonObject &schema) const;

    QJsonObject m_root;
};
