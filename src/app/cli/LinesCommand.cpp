// orvaneip-cli lines [--province PROVINCE] [--city CITY] [--page N] | --keyword K [--page N]
#include "app/cli/LinesCommand.h"

#include "Client/LineClient.h"
#include "Network/LineListReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/CompletionNames.h"

#include <QJsonArray>

namespace {

// The highest page the service takes.
constexpr qint64 MaximumPage = 1000000;

// Turns an option that was not given into JSON null, so a script can tell "no filter" from a
// filter text.
QJsonValue given(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

// Checks all options before anything is asked of the service, then sends one request; the result
// is printed from the callback.
void LinesCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("province"), QStringLiteral("city"),
                            QStringLiteral("page"), QStringLiteral("keyword")});
    QString error;
    if (!options.parse(args, &error) || !options.operands().isEmpty()) {
        ctx.usageError(error.isEmpty() ? QStringLiteral("lines takes no operands") : error);
        return;
    }
    // The keyword is checked against each filter separately, because --province and --city may be
    // used together.
    for (const QStringList &pair :
         {QStringList{QStringLiteral("keyword"), QStringLiteral("province")},
          QStringList{QStringLiteral("keyword"), QStringLiteral("city")}}) {
        if (const QString c = options.conflict(pair); !c.isEmpty()) {
            ctx.usageError(c + QStringLiteral(": a search looks through all lines"));
            return;
        }
    }
    // The default goes through the same check as a typed page. The range 1 to 1000000 also makes
    // the int(*page) conversions below lossless.
    const std::optional<qint64> page = CommandOptions::wholeNumber(
        QStringLiteral("--page"), options.value(QStringLiteral("page"), QStringLiteral("1")), 1,
        MaximumPage, &error);
    if (!page) {
        ctx.usageError(error);
        return;
    }
    const QString keyword = options.value(QStringLiteral("keyword"));
    const QString province = options.value(QStringLiteral("province"));
    const QString city = options.value(QStringLiteral("city"));
    // has() tells an empty keyword from an absent one. Without this check, --keyword "" would end
    // in the plain list request below and show lines nobody searched for.
    if (options.has(QStringLiteral("keyword")) && keyword.trimmed().isEmpty()) {
        ctx.usageError(QStringLiteral("--keyword needs a word to search for"));
        return;
    }

    CliContext *context = &ctx;
    // Runs when the answer arrives, possibly after run() has returned, so it copies the filters
    // and the page and keeps the context as a pointer instead of referring to locals.
    auto shown = [context, keyword, province, city,
                  asked = int(*page)](const LineListReply &answer) {
        // The page numbers and the list are what this command prints.
        if (!answer.ret_data || !answer.ret_data->list || !answer.ret_data->now_page ||
            !answer.ret_data->page_sum) {
            context->decodingError(
                QStringLiteral("the line list answer lacks its page or its lines"));
            return;
        }
        const LinePage &data = *answer.ret_data;
        const QList<ServiceLine> &lines = *data.list;
        // The page fields go through text() and number() first; toInteger() gives 0 for a value
        // that is not a number, which the page check below then refuses if there are lines.
        const qint64 pageSum =
            CliRecordFormat::number(CliRecordFormat::text(data.page_sum)).toInteger();
        const qint64 nowPage =
            CliRecordFormat::number(CliRecordFormat::text(data.now_page)).toInteger();
        const QJsonValue reportedTotal = CliRecordFormat::json(data.total);
        // A total the answer lacks is what it lists; never less than it lists.
        const qint64 total =
            qMax<qint64>(reportedTotal.isDouble() ? reportedTotal.toInteger() : 0, lines.size());
        // Words the filter for the messages below, the narrowest first: keyword, then city, then
        // province. trimmed() drops the leading space when a city was given without a province.
        const QString filter =
            !keyword.isEmpty() ? QStringLiteral("matching '%1'").arg(keyword)
            : !city.isEmpty()
                ? QStringLiteral("in %1").arg((province + QLatin1Char(' ') + city).trimmed())
            : !province.isEmpty() ? QStringLiteral("in %1").arg(province)
                                  : QString();
        // An empty answer is a refusal only when something was filtered; an empty unfiltered list
        // goes on and prints no rows.
        if (total == 0 && !filter.isEmpty()) {
            // Like 'cities' of a province the service does not know.
            context->fail(CliContext::Failure::Refused,
                          keyword.isEmpty()
                              ? QStringLiteral("the service lists no lines %1 (see 'orvaneip-cli "
                                               "provinces' and 'cities PROVINCE')")
                                    .arg(filter)
                              : QStringLiteral("no line matches '%1'").arg(keyword));
            return;
        }
        // total > 0 lets an empty list through, whose page count may be 0. With 5 pages, asking
        // for 9 reports "page 9 is past the last page, 5", even if the service answered with page
        // 5; asking for 3 and getting page 1 reports the mismatch.
        if (total > 0 && (asked > pageSum || nowPage != asked)) {
            context->fail(
                CliContext::Failure::Refused,
                nowPage != asked && asked <= pageSum
                    ? QStringLiteral("the service answered page %1 when page %2 was asked "
                                     "for (it does not page this list)")
                          .arg(nowPage)
                          .arg(asked)
                    : QStringLiteral("page %1 is past the last page, %2").arg(asked).arg(pageSum));
            return;
        }
        QJsonArray array;
        QStringList rows;
        // Gathers the provinces, cities and line addresses seen on this page for shell completion;
        // they are saved after the output.
        CompletionNames kept;
        QStringList ipNums;
        for (const ServiceLine &line : lines) {
            array.append(CliRecordFormat::line(line));
            rows << CliRecordFormat::lineText(line);
            ipNums << line.ip_num.value_or(QString());
            kept.addCities(line.province.value_or(QString()), {line.city.value_or(QString())});
        }
        kept.addLines(ipNums);
        // The summary is for a person; the rows alone are the result a script reads.
        context->aside(QStringLiteral("page %1 of %2, %3 lines%4%5")
                           .arg(nowPage)
                           .arg(pageSum)
                           .arg(total)
                           .arg(filter.isEmpty() ? QString() : QLatin1Char(' ') + filter,
                                nowPage < pageSum
                                    ? QStringLiteral("; the next with --page %1").arg(nowPage + 1)
                                    : QString()));
        // The JSON carries the page numbers, the total and the filters, because the text result
        // has only the rows.
        context->print(rows.join(QLatin1Char('\n')), {{QStringLiteral("page_sum"), pageSum},
                                                      {QStringLiteral("now_page"), nowPage},
                                                      {QStringLiteral("total"), total},
                                                      {QStringLiteral("keyword"), given(keyword)},
                                                      {QStringLiteral("province"), given(province)},
                                                      {QStringLiteral("city"), given(city)},
                                                      {QStringLiteral("lines"), array}});
        // Saved after the result is printed, as the names are a by-product of the listing, and
        // before finish() ends the command.
        kept.save(*context);
        context->finish(CliContext::Success);
    };
    // An empty keyword can only mean that none was given, so it selects the list request. Both
    // requests share the same callback, which is why it checks the page and words the filter for
    // either.
    if (!keyword.isEmpty())
        LineClient::shared().searchPage(keyword, int(*page),
                                        CliServiceCall::reply<LineListReply>(ctx, shown));
    else
        LineClient::shared().linePage(province, city, int(*page),
                                      CliServiceCall::reply<LineListReply>(ctx, shown));
}
