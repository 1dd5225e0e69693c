// The options and operands of one command.
#include "app/cli/CommandOptions.h"

CommandOptions::CommandOptions(QStringList valueOptions, QStringList flagOptions)
    : m_valueOptions(std::move(valueOptions)), m_flagOptions(std::move(flagOptions))
{}

bool CommandOptions::parse(const QStringList &args, QString *error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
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
            m_values.insert(name, args.at(++i));
        } else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    return true;
}
