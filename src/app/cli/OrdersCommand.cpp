// orvaneip-cli orders [--last-month]
#include "app/cli/OrdersCommand.h"

#include "Client/AccountClient.h"
#include "Network/OrderListReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliSchema.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"

#include <QJsonArray>

// Asks for one of two periods and prints the orders from the callback, as text rows and as JSON
// records.
void OrdersCommand::run(CliContext &ctx, const QStringList &args)
{
    // The second list names options that take no value; "last-month" is only tested with has().
    CommandOptions options({}, {QStringLiteral("last-month")});
    QString error;
    if (!options.parse(args, &error) || !options.operands().isEmpty()) {
        ctx.usageError(error.isEmpty() ? QStringLiteral("orders takes no operands") : error);
        return;
    }
    // Without the flag the current month is asked for; the JSON "month" then says "this",
    // otherwise "earlier".
    const bool thisMonth = !options.has(QStringLiteral("last-month"));
    CliContext *context = &ctx;
    AccountClient::shared().orderList(
        thisMonth, CliServiceCall::reply<OrderListReply>(ctx, [context, thisMonth](
                                                                  const OrderListReply &answer) {
            // A missing list is a broken answer, while an empty one is a valid result that ends in
            // success.
            if (!answer.ret_data) {
                context->decodingError(QStringLiteral("the order answer carries no list"));
                return;
            }
            QJsonArray array;
            QStringList text;
            for (const Order &order : *answer.ret_data) {
                // The JSON record is typed by the "order-record" schema; the text row is made
                // separately from the same order.
                array.append(CliSchema::instance().typed(JsonRecord::toObject(order),
                                                         QStringLiteral("order-record")));
                text << CliRecordFormat::orderText(order);
            }
            // Said as an aside, so that the result itself stays empty and a script does not read
            // the remark as an order.
            if (text.isEmpty())
                context->aside(QStringLiteral("no orders"));
            context->print(text.join(QLatin1Char('\n')),
                           {{QStringLiteral("month"),
                             thisMonth ? QStringLiteral("this") : QStringLiteral("earlier")},
                            {QStringLiteral("orders"), array}});
            context->finish(CliContext::Success);
        }));
}
