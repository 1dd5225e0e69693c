// Console lines that quote URLs: nothing of a secret query value survives the redaction,
// whatever stands around it.
#include "FuzzInput.h"

#include "Network/LogRedaction.h"

namespace {

const char *const secretNames[] = {"token", "session_id", "password",  "re_password",
                                   "sign",  "TOKEN",      "Session_Id"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    const QString before = QString::fromUtf8(input.field('\x01'));
    QString secret = QString::fromUtf8(input.field('\x01'));
    const QString after = QString::fromUtf8(input.rest());

    (void)LogRedaction::url(before + secret + after);
    (void)LogRedaction::url(QUrl(before));

    // A secret runs to the next '&' or '#'.
    secret.remove(QLatin1Char('&')).remove(QLatin1Char('#'));
    if (secret.isEmpty())
        return 0;
    const QString name = QLatin1String(secretNames[(choice >> 1) % std::size(secretNames)]);
    const QString separator = choice & 1 ? QStringLiteral("?") : QStringLiteral("&");
    const QString tail =
        after.isEmpty() || after.startsWith(QLatin1Char('&')) || after.startsWith(QLatin1Char('#'))
            ? after
            : QLatin1Char('&') + after;
    const QString head = before + separator + name + QLatin1Char('=');
    // Nothing of the secret is left: the line reads the same whatever the secret was.
    FUZZ_EXPECT(LogRedaction::url(head + secret + tail) ==
                LogRedaction::url(head + QStringLiteral("S") + tail));
    return 0;
}
