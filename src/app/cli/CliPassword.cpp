// The password a command was given.
#include "app/cli/CliPassword.h"

#include <QTextStream>

#include <cstdio>

std::optional<QString> CliPassword::given(const CliContext &ctx)
{
    if (ctx.passwordFromStdin) {
        // Read once: the login before a command and the command itself see the same line.
        static const std::optional<QString> line = [] {
            QTextStream in(stdin);
            QString text = in.readLine();
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        }();
        return line;
    }
    const QByteArray env = qgetenv("ORVANEIP_PASSWORD");
    if (!env.isNull())
        return QString::fromUtf8(env);
    return std::nullopt;
}
