// orvaneip-cli order PAK_ID [--coupon C] [--pay ali|wechat]
#include "app/cli/OrderCommand.h"

#include "Client/PurchaseClient.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/PriceCommand.h"

namespace {

// Prints a created order and ends the command. The amount comes as text and is shown as it stands,
// while the JSON carries it as a number, like the package id.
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

// Places the order once the package and the payment method are checked, so a mistyped argument
// creates none.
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
    // The checks run in order and stop at the first failure. Nothing is printed here, so both
    // helpers have to report their errors through ctx.
    if (!PriceCommand::parsePackage(ctx, options.operands().first(), &id) ||
        !PriceCommand::parsePay(ctx, options.value(QStringLiteral("pay"), QStringLiteral("ali")),
                                &alipay))
        return;
    // Rebuilt from the flag, so the "pay" value in the JSON agrees with the method passed to
    // purchase().
    const QString pay = alipay ? QStringLiteral("ali") : QStringLiteral("wechat");
    // Written from the parsed number, so toLongLong() in printPayment() gets the same id back.
    const QString pakId = QString::number(id);
    const QString coupon = options.value(QStringLiteral("coupon"));
    CliContext *context = &ctx;
    using Step = PurchaseClient::Step;
    // The four callbacks take a payment, a refusal by the service, a failed request and an answer
    // that lacks a needed value; each ends in a call on the context.
    PurchaseClient::shared().purchase(
        pakId, coupon,
        alipay ? PurchaseClient::PayMethod::Alipay : PurchaseClient::PayMethod::WeChat,
        {[context, pakId, pay](const PurchaseClient::Payment &payment) {
             printPayment(context, payment.order, pakId, pay, QString::number(payment.amount),
                          payment.address);
         },
         [context](Step, const QString &code, const QString &msg) { context->refuse(code, msg); },
         [context](Step, const RequestError &error) { CliServiceCall::fail(*context, error); },
         [context](Step step) {
             // The step tells which answer was incomplete; whatever is neither the price nor the
             // order step gets the WeChat Pay message.
             context->decodingError(
                 step == Step::Price ? QStringLiteral("the price answer carries no price")
                 : step == Step::Order
                     ? QStringLiteral("the order answer carries no order number")
                     : QStringLiteral("the WeChat Pay answer carries no address"));
         }});
}
