// orvaneip-cli history [--since WHEN] [--csv] | clear
#include "app/cli/HistoryCommand.h"

#include "Storage/AddressHistory.h"
#include "app/cli/CliContext.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/KeptRecordFormat.h"

#include <QJsonArray>
#include <QRegularExpression>

// Tries a span back from now, then a date with time, then a date alone. The moment now is passed
// in, so the result depends only on the arguments and the local time zone. The error pointer may
// be null.
QDateTime HistoryCommand::parseSince(const QString &text, const QDateTime &now, QString *error)
{
    const QString t = text.trimmed();
    // At most nine digits, so that the product with 86400 stays far within 64 bits.
    static const QRegularExpression back(QStringLiteral("^([0-9]{1,9})([smhd])$"));
    const QRegularExpressionMatch m = back.match(t);
    if (m.hasMatch()) {
        static const QString units = QStringLiteral("smhd");
        // In the same order as the letters in units: for "7d" the index is 3, giving 7 * 86400 =
        // 604800 seconds back.
        static const qint64 seconds[] = {1, 60, 3600, 86400};
        return now.addSecs(-m.captured(1).toLongLong() *
                           seconds[units.indexOf(m.captured(2).front())]);
    }
    // A space between date and time reads like the T of ISO 8601.
    QString iso = t;
    // Position 10 is the one right after yyyy-MM-dd; the size test keeps at(10) within the string.
    // "2026-03-01 09:30" becomes "2026-03-01T09:30".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    if (!when.isValid()) {
        // A date alone means the first moment of that local day; startOfDay also copes with days
        // on which midnight is skipped by a clock change.
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        if (day.isValid())
            when = day.startOfDay();
    }
    if (!when.isValid() && error)
        *error = QStringLiteral("--since needs a date (2026-03-01), a time (2026-03-01T09:30) or "
                                "a time back from now (30m, 12h, 7d), not '%1'")
                     .arg(text);
    return when;
}

// Checks the whole command line before the history is opened, so a usage error never touches the
// stored file.
void HistoryCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("since")}, {QStringLiteral("csv")});
    QString error;
    if (!options.parse(args, &error)) {
        ctx.usageError(error);
        return;
    }
    const QStringList operands = options.operands();
    // Compares the whole list, so "clear" followed by anything else is no clearing and is refused
    // below.
    const bool clearing = operands == QStringList{QStringLiteral("clear")};
    if ((!operands.isEmpty() && !clearing) || (clearing && (options.has(QStringLiteral("since")) ||
                                                            options.has(QStringLiteral("csv"))))) {
        ctx.usageError(QStringLiteral("history takes [--since WHEN] [--csv], or clear alone"));
        return;
    }
    const bool csv = options.has(QStringLiteral("csv"));
    if (csv && ctx.json) {
        ctx.usageError(QStringLiteral("--csv and --json cannot be combined"));
        return;
    }
    // Stays invalid without --since; the note for an empty list then names no starting time.
    QDateTime since;
    if (options.has(QStringLiteral("since"))) {
        since = parseSince(options.value(QStringLiteral("since")), QDateTime::currentDateTime(),
                           &error);
        if (!since.isValid()) {
            ctx.usageError(error);
            return;
        }
    }

    AddressHistory history;
    if (!KeptRecordFormat::usable(ctx, history, QStringLiteral("address history")))
        return;
    if (clearing) {
        // The count is taken before the store is emptied, since it is what the "forgot" message
        // reports.
        KeptRecordFormat::clear(ctx, history, int(history.records().size()),
                                QStringLiteral("addresses"));
        return;
    }
    const QList<AddressRecord> records = history.records(since);
    // Line ends are converted before the last character is chopped; the other way round a lone
    // carriage return could remain. CSV goes past printList, so an empty result gets no note.
    if (csv) {
        // Rows end in a line feed here, as every other line this program prints does.
        ctx.printText(QString::fromUtf8(AddressHistory::toCsv(records))
                          .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                          .chopped(1));
        ctx.finish(CliContext::Success);
        return;
    }
    QJsonArray array;
    QStringList text;
    for (const AddressRecord &record : records) {
        array.append(KeptRecordFormat::address(record));
        text << KeptRecordFormat::addressText(record);
    }
    KeptRecordFormat::printList(
        ctx, QStringLiteral("addresses"), array, text,
        QStringLiteral("no address held%1")
            .arg(since.isValid() ? QStringLiteral(" since ") + KeptRecordFormat::localTime(since)
                                 : QString()));
}
