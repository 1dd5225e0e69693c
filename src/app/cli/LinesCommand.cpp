// orvaneip-cli lines [--province P] [--city C] [--page N] | --keyword K
#include "app/cli/LinesCommand.h"

#include "Client/LineClient.h"
#include "Network/LineListReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"

#include <QJsonArray>

void LinesCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("province"), QStringLiteral("city"),
                            QStringLiteral("page"), QStringLiteral("keyword")});
    QString error;
    if (!options.parse(args, &error) || !options.operands().isEmpty()) {
        ctx.usageError(error.isEmpty() ? QStringLiteral("lines takes no operands") : error);
        return;
    }
    std::function<void(ReplyHandlers<LineListReply>)> send;
    if (options.has(QStringLiteral("keyword"))) {
        if (options.has(QStringLiteral("province")) || options.has(QStringLiteral("city")) ||
            options.has(QStringLiteral("page"))) {
            ctx.usageError(
                QStringLiteral("--keyword searches all lines; it takes no filter or page"));
            return;
        }
        const QString keyword = options.value(QStringLiteral("keyword"));
        send = [keyword](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().search(keyword, std::move(reply));
        };
    } else {
        bool ok = true;
        const int page = options.value(QStringLiteral("page"), QStringLiteral("1")).toInt(&ok);
        if (!ok || page < 1) {
            ctx.usageError(QStringLiteral("--page needs a page number from 1"));
            return;
        }
        const QString province = options.value(QStringLiteral("province"));
        const QString city = options.value(QStringLiteral("city"));
        send = [province, city, page](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().linePage(province, city, page, std::move(reply));
        };
    }

    CliContext *context = &ctx;
    send(CliServiceCall::reply<LineListReply>(ctx, [context](const LineListReply &answer) {
        // The page numbers and the list are what this command prints.
        if (!answer.ret_data || !answer.ret_data->list || !answer.ret_data->now_page ||
            !answer.ret_data->page_sum) {
            context->decodingError(
                QStringLiteral("the line list answer lacks its page or its lines"));
            return;
        }
        const LinePage &page = *answer.ret_data;
        const QList<ServiceLine> &lines = *page.list;
        QJsonArray array;
        QStringList text{QStringLiteral("page %1 of %2, %3 lines")
                             .arg(CliRecordFormat::text(page.now_page),
                                  CliRecordFormat::text(page.page_sum),
                                  CliRecordFormat::shown(CliRecordFormat::text(page.total)))};
        for (const ServiceLine &line : lines) {
            array.append(CliRecordFormat::line(line));
            text << CliRecordFormat::lineText(line);
        }
        context->print(text.join(QLatin1Char('\n')),
                       {{QStringLiteral("page_sum"), CliRecordFormat::json(page.page_sum)},
                        {QStringLiteral("now_page"),
                         CliRecordFormat::number(CliRecordFormat::text(page.now_page))},
                        {QStringLiteral("total"), CliRecordFormat::json(page.total)},
                        {QStringLiteral("lines"), array}});
        context->finish(CliContext::Success);
    }));
}
