// orvaneip-cli price PAK_ID [--coupon C]
#include "app/cli/PriceCommand.h"

#include "Client/PurchaseClient.h"
#include "Network/PriceReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CommandOptions.h"

void PriceCommand::run(CliContext &ctx, const QStringList &args)
{
    CommandOptions options({QStringLiteral("coupon")});
    QString error;
    if (!options.parse(args, &error) || options.operands().size() != 1) {
        ctx.usageError(error.isEmpty() ? QStringLiteral("usage: price PAK_ID [--coupon C]")
                                       : error);
        return;
    }
    const QString pakId = options.operands().first();
    const QString coupon = options.value(QStringLiteral("coupon"));
    CliContext *context = &ctx;
    queryPrice(ctx, pakId, coupon, [context, pakId, coupon](const JsonNumber &sum) {
        context->print(QStringLiteral("price of %1: ¥%2").arg(pakId, sum.toText()),
                       {{QStringLiteral("pak_id"), pakId},
                        {QStringLiteral("coupon"), coupon},
                        {QStringLiteral("sum_price"), sum.toJson()}});
        context->finish(CliContext::Success);
    });
}

void PriceCommand::queryPrice(CliContext &ctx, const QString &pakId, const QString &coupon,
                              std::function<void(const JsonNumber &sum)> then)
{
    CliContext *context = &ctx;
    PurchaseClient::shared().price(
        pakId, coupon,
        CliServiceCall::reply<PriceReply>(
            ctx, [context, then = std::move(then)](const PriceReply &answer) {
                const std::optional<JsonNumber> sum =
                    answer.ret_data ? answer.ret_data->sum_price : std::nullopt;
                if (!sum) {
                    context->decodingError(QStringLiteral("the price answer carries no sum_price"));
                    return;
                }
                then(*sum);
            }));
}
