// The password a command was given.
#include "app/cli/CliPassword.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The longest line taken as a password; the rest of standard input is left unread.
constexpr int MaximumLineBytes = 4096;

// One line of standard input, read a byte at a time so that nothing after it is taken from
// whoever reads standard input next.
std::optional<QString> readLine()
{
    QByteArray line;
    bool any = false;
    while (line.size() < MaximumLineBytes) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (!any)
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

std::optional<QString> CliPassword::given(const CliContext &ctx)
{
    if (ctx.passwordFromStdin) {
        // Read once: the login before a command and the command itself see the same line.
        static const std::optional<QString> line = readLine();
        return line;
    }
    const QByteArray env = qgetenv("ORVANEIP_PASSWORD");
    if (!env.isNull())
        return QString::fromUtf8(env);
    return std::nullopt;
}
