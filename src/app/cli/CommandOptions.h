// The options and operands of one command ("--page 2 --city 广州", "PAK_ID --coupon C").
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class CommandOptions
{
public:
    // Options taking a value (without "--") and options standing alone.
    CommandOptions(QStringList valueOptions, QStringList flagOptions = {});

    // False, with a text for the user in error, on an unknown option or a missing value.
    bool parse(const QStringList &args, QString *error);

    bool has(const QString &option) const
    {
        return m_values.contains(option) || m_flags.contains(option);
    }
    QString value(const QString &option, const QString &fallback = QString()) const
    {
        return m_values.value(option, fallback);
    }
    const QStringList &operands() const { return m_operands; }

private:
    QStringList m_valueOptions;
    QStringList m_flagOptions;
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
    QStringList m_operands;
};
