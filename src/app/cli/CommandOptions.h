// The options and operands of one command ("--page 2 --city 广州", "PAK_ID --coupon C").
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class CommandOptions
{
public:
    // Options taking a value (without "--") and options standing alone.
    CommandOptions(QStringList valueOptions, QStringList flagOptions = {});

    // False, with a text for the user in error, on an unknown option, a missing value or an
    // option given twice with different values.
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

    // The text of the first two of these options that were both given ("--line and --random
    // cannot be combined"); empty when at most one was.
    QString conflict(const QStringList &options) const;

    // A whole number from minimum to maximum; nothing, with a text that says which bound was
    // passed (also for a number too long for any integer), for anything else.
    static std::optional<qint64> wholeNumber(const QString &name, const QString &text,
                                             qint64 minimum, qint64 maximum, QString *error);

private:
    QStringList m_valueOptions;
    QStringList m_flagOptions;
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
    QStringList m_operands;
};
