// A command's arguments as a user or a script types them, parsed with the options of the
// commands that take the most (rotate, lines, order): any words give options, values and
// operands that are all among the words, or a refusal that says why; whole numbers are read
// within their range or refused.
#include "FuzzInput.h"

#include "app/cli/CommandOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const qint64 minimum = qint64(input.byte()) - 128;
    const qint64 maximum = minimum + qint64(input.bigEndian16()) * 1000;
    QStringList args;
    while (!input.atEnd())
        args << QString::fromUtf8(input.field('\0'));

    const QStringList values{QStringLiteral("cycle"),    QStringLiteral("count"),
                             QStringLiteral("line"),     QStringLiteral("wait"),
                             QStringLiteral("province"), QStringLiteral("city"),
                             QStringLiteral("page"),     QStringLiteral("keyword"),
                             QStringLiteral("coupon"),   QStringLiteral("pay")};
    const QStringList flags{QStringLiteral("random"), QStringLiteral("fixed"),
                            QStringLiteral("disconnect-after"), QStringLiteral("last-month")};
    CommandOptions options(values, flags);
    QString error;
    if (!options.parse(args, &error)) {
        FUZZ_EXPECT(!error.isEmpty());
        return 0;
    }
    FUZZ_EXPECT(error.isEmpty());
    for (const QString &operand : options.operands())
        FUZZ_EXPECT(args.contains(operand));
    for (const QString &name : values) {
        if (!options.has(name))
            continue;
        const QString value = options.value(name);
        FUZZ_EXPECT(args.contains(value) && args.contains(QStringLiteral("--") + name));
        QString why;
        const std::optional<qint64> number =
            CommandOptions::wholeNumber(QStringLiteral("--") + name, value, minimum, maximum, &why);
        FUZZ_EXPECT(number ? (*number >= minimum && *number <= maximum && why.isEmpty())
                           : !why.isEmpty());
    }
    for (const QString &name : flags)
        FUZZ_EXPECT(!options.has(name) || args.contains(QStringLiteral("--") + name));
    return 0;
}
