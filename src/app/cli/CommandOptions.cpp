// The options and operands of one command.
#include "app/cli/CommandOptions.h"

#include <QRegularExpression>

CommandOptions::CommandOptions(QStringList valueOptions, QStringList flagOptions)
    : m_valueOptions(std::move(valueOptions)), m_flagOptions(std::move(flagOptions))
{}

// Works from left to right and adds to what the object already holds, so on false the options
// before the bad one are stored. With page as a value option, "--page 2 X" gives page the value 2
// and leaves X as an operand.
bool CommandOptions::parse(const QStringList &args, QString *error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // A bare "--" and words with a single dash, such as "-5", are operands.
        if (!a.startsWith(QLatin1String("--")) || a.size() == 2) {
            m_operands << a;
            continue;
        }
        const QString name = a.mid(2);
        if (m_flagOptions.contains(name)) {
            m_flags.insert(name);
        } else if (m_valueOptions.contains(name)) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            // The next word is the value whatever it looks like, so a value may begin with a dash.
            const QString value = args.at(++i);
            // "--page 2 --page 2" passes; "--page 2 --page 3" is an error, since neither value can
            // be preferred.
            if (m_values.contains(name) && m_values.value(name) != value) {
                *error = QStringLiteral("%1 given twice ('%2' and '%3'); give it once")
                             .arg(a, m_values.value(name), value);
                return false;
            }
            m_values.insert(name, value);
        } else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    return true;
}

// The pair named follows the order of the options passed in, not that of the command line; when
// three were given, the third is not mentioned.
QString CommandOptions::conflict(const QStringList &options) const
{
    QStringList given;
    for (const QString &o : options)
        if (has(o))
            given << QStringLiteral("--") + o;
    return given.size() < 2
               ? QString()
               : QStringLiteral("%1 and %2 cannot be combined").arg(given.at(0), given.at(1));
}

std::optional<qint64> CommandOptions::wholeNumber(const QString &name, const QString &text,
                                                  qint64 minimum, qint64 maximum, QString *error)
{
    // Checked before converting, so that a conversion that fails further down can only mean
    // overflow. Empty text does not match and gets the general message.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) {
        *error = QStringLiteral("%1 needs a whole number from %2 to %3, not '%4'")
                     .arg(name)
                     .arg(minimum)
                     .arg(maximum)
                     .arg(text);
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    // Digits beyond any integer are a number all the same: too large (or too small).
    const bool negative = t.startsWith(QLatin1Char('-'));
    // After an overflow the sign tells which bound was passed. With a range of 1 to 3600, twenty
    // nines are "at most 3600"; the same digits with a minus skip this test and become "at least
    // 1" in the next.
    if ((!ok && !negative) || (ok && value > maximum)) {
        *error = QStringLiteral("%1 is at most %2, not %3").arg(name).arg(maximum).arg(t);
        return std::nullopt;
    }
    if (!ok || value < minimum) {
        *error = QStringLiteral("%1 is at least %2, not %3").arg(name).arg(minimum).arg(t);
        return std::nullopt;
    }
    return value;
}
