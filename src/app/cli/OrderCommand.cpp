// orvaneip-cli order PAK_ID [--coupon C] [--pay ali|wechat]
#include "app/cli/OrderCommand.h"

#include "Client/PurchaseClient.h"
#include "Network/CreatedOrderReply.h"
#include "Network/WeChatPayReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/PriceCommand.h"

namespace {

void printPayment(CliContext *context, const QString &order, const QString &pakId,
                  const QString &pay, const QString &amount, const QString &url)
{
    context->print(QStringLiteral("order %1, ¥%2: pay at %3").arg(order, amount, url),
                   {{QStringLiteral("order"), order},
                    {QStringLiteral("pak_id"), pakId.toLongLong()},
                    {QStringLiteral("pay"), pay},
                    {QStringLiteral("amount"), CliRecordFormat::number(amount)},
                    {QStringLiteral("url"), url}});
    context->finish(CliContext::Success);
}

} // namespace

void OrderCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("coupon"), QStringLiteral("pay")});
    QString error;
    if (!options.parse(args, &error) || options.operands().size() != 1) {
        ctx.usageError(error.isEmpty()
                           ? QStringLiteral("usage: order PAK_ID [--coupon C] [--pay ali|wechat]")
                           : error);
        return;
    }
    qint64 id = 0;
    bool alipay = true;
    if (!PriceCommand::parsePackage(ctx, options.operands().first(), &id) ||
        !PriceCommand::parsePay(ctx, options.value(QStringLiteral("pay"), QStringLiteral("ali")),
                                &alipay))
        return;
    const QString pay = alipay ? QStringLiteral("ali") : QStringLiteral("wechat");
    const QString pakId = QString::number(id);
    const QString coupon = options.value(QStringLiteral("coupon"));
    CliContext *context = &ctx;

    // As at the checkout: the price first, then the order with the amount as shown.
    PriceCommand::queryPrice(
        ctx, pakId, coupon, [context, pakId, coupon, pay](const JsonNumber &sum) {
            const qint64 due = PurchaseClient::amountDue(
                sum.toInteger(), pay == QLatin1String("ali") ? PurchaseClient::PayMethod::Alipay
                                                             : PurchaseClient::PayMethod::WeChat);
            const QString amount = QString::number(due);
            PurchaseClient::shared().order(
                pakId, coupon, QStringLiteral("¥") + amount,
                CliServiceCall::reply<CreatedOrderReply>(
                    *context, [context, pakId, pay, amount](const CreatedOrderReply &created) {
                        const QString order = created.ret_data && created.ret_data->order
                                                  ? *created.ret_data->order
                                                  : QString();
                        if (order.isEmpty()) {
                            context->decodingError(
                                QStringLiteral("the order answer carries no order number"));
                            return;
                        }
                        if (pay == QLatin1String("ali")) {
                            printPayment(context, order, pakId, pay, amount,
                                         PurchaseClient::aliPayPage(order));
                            return;
                        }
                        PurchaseClient::shared().weChatPayCode(
                            order, CliServiceCall::reply<WeChatPayReply>(
                                       *context, [context, order, pakId, pay,
                                                  amount](const WeChatPayReply &qr) {
                                           const QString url = qr.ret_data && qr.ret_data->url
                                                                   ? *qr.ret_data->url
                                                                   : QString();
                                           if (url.isEmpty()) {
                                               context->decodingError(QStringLiteral(
                                                   "the WeChat Pay answer carries no address"));
                                               return;
                                           }
                                           printPayment(context, order, pakId, pay, amount, url);
                                       }));
                    }));
        });
}
