// orvaneip-cli price PAK_ID [--coupon C]
#include "app/cli/PriceCommand.h"

#include "Client/PurchaseClient.h"
#include "Network/PriceReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"

#include <limits>

// Checks the operand and options first, so a usage error costs no request, then hands queryPrice()
// a callback that prints the result. The callback captures copies and the context pointer, not
// references to locals, because it may run after this method has returned.
void PriceCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("coupon"), QStringLiteral("pay")});
    QString error;
    if (!options.parse(args, &error) || options.operands().size() != 1) {
        // The parser's message wins; with none, as when only the operand count is wrong, the usage
        // line is shown.
        ctx.usageError(error.isEmpty() ? QStringLiteral("usage: price %1").arg(synopsis()) : error);
        return;
    }
    qint64 pakId = 0;
    bool alipay = true;
    const bool pay = options.has(QStringLiteral("pay"));
    // Both helpers report their own usage error, so a plain return is enough. An absent --pay must
    // skip parsePay(), which refuses an empty text.
    if (!parsePackage(ctx, options.operands().first(), &pakId) ||
        (pay && !parsePay(ctx, options.value(QStringLiteral("pay")), &alipay)))
        return;
    const QString coupon = options.value(QStringLiteral("coupon"));
    CliContext *context = &ctx;
    queryPrice(
        ctx, QString::number(pakId), coupon,
        [context, pakId, coupon, pay, alipay](const JsonNumber &sum) {
            const QString method = alipay ? QStringLiteral("ali") : QStringLiteral("wechat");
            // Worked out even without --pay, for the default method, but then not shown: the text
            // leaves it out, "pay" is null and "amount" repeats the total.
            const qint64 due = PurchaseClient::amountDue(
                sum.toInteger(),
                alipay ? PurchaseClient::PayMethod::Alipay : PurchaseClient::PayMethod::WeChat);
            QString text = QStringLiteral("price of %1: ¥%2").arg(pakId).arg(sum.toText());
            if (pay)
                text += QStringLiteral(", ¥%1 with %2")
                            .arg(due)
                            .arg(alipay ? QStringLiteral("Alipay") : QStringLiteral("WeChat Pay"));
            context->print(text,
                           {{QStringLiteral("pak_id"), pakId},
                            {QStringLiteral("coupon"), coupon},
                            {QStringLiteral("sum_price"), sum.toJson()},
                            {QStringLiteral("pay"), pay ? QJsonValue(method) : QJsonValue()},
                            {QStringLiteral("amount"), pay ? QJsonValue(due) : sum.toJson()}});
            context->finish(CliContext::Success);
        });
}

bool PriceCommand::parsePackage(CliContext &ctx, const QString &text, qint64 *pakId)
{
    QString error;
    // The id is held in 64 bits but must lie between 1 and the largest int. The output is written
    // only on success.
    const std::optional<qint64> id =
        CommandOptions::wholeNumber(QStringLiteral("PAK_ID (a package's id, see 'packages')"), text,
                                    1, std::numeric_limits<int>::max(), &error);
    if (!id) {
        ctx.usageError(error);
        return false;
    }
    *pakId = *id;
    return true;
}

bool PriceCommand::parsePay(CliContext &ctx, const QString &text, bool *alipay)
{
    // The comparison is exact, so "Ali" is refused, and alipay keeps its old value after an error.
    if (text != QLatin1String("ali") && text != QLatin1String("wechat")) {
        ctx.usageError(QStringLiteral("--pay is ali or wechat, not '%1'").arg(text));
        return false;
    }
    *alipay = text == QLatin1String("ali");
    return true;
}

void PriceCommand::queryPrice(CliContext &ctx, const QString &pakId, const QString &coupon,
                              std::function<void(const JsonNumber &sum)> then)
{
    CliContext *context = &ctx;
    // The continuation is moved into the reply handler because the parameter itself ends with this
    // call.
    PurchaseClient::shared().price(
        pakId, coupon,
        CliServiceCall::reply<PriceReply>(
            ctx, [context, then = std::move(then)](const PriceReply &answer) {
                // An answer without data and data without a total both become nullopt and share
                // one error path.
                const std::optional<JsonNumber> sum =
                    answer.ret_data ? answer.ret_data->sum_price : std::nullopt;
                if (!sum) {
                    context->decodingError(QStringLiteral("the price answer carries no sum_price"));
                    return;
                }
                then(*sum);
            }));
}
