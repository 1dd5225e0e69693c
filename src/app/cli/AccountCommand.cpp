// orvaneip-cli account
#include "app/cli/AccountCommand.h"

#include "Client/AccountClient.h"
#include "Network/LastOrderReply.h"
#include "Network/ServiceParameters.h"
#include "Network/UsageSummaryReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliSchema.h"
#include "app/cli/CliServiceCall.h"

// Makes two service calls in a row: the last order is requested only inside the callback of the
// usage answer, and nothing is printed until both are there.
void AccountCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("account takes no operands"));
        return;
    }
    // The callbacks run after this method may have returned, so they capture a pointer to the
    // context, which CliApplication owns.
    CliContext *context = &ctx;
    AccountClient::shared().useDetail(
        CliServiceCall::reply<UsageSummaryReply>(ctx, [context](const UsageSummaryReply &usage) {
            AccountClient::shared().lastOrder(CliServiceCall::reply<LastOrderReply>(
                *context, [context, usage](const LastOrderReply &last) {
                    using F = CliRecordFormat;
                    // An answer can arrive without its data part. Both are checked before either
                    // is dereferenced, so no half account is shown.
                    if (!usage.ret_data || !last.ret_data) {
                        context->decodingError(
                            QStringLiteral("the account answers carry no usage or no last order"));
                        return;
                    }
                    const UsageSummary &u = *usage.ret_data;
                    const LastOrderSummary &l = *last.ret_data;
                    // An order without user data still prints: the default AccountTime stands in,
                    // and shown() gets whatever text its fields give.
                    const AccountTime user = l.user.value_or(AccountTime());
                    // With 3 used of 10, 7 left and 70 percent, the usage line reads "usage: 3 of
                    // 10 used, 7 left (70%)". The values go into one arg() call, so a percent sign
                    // inside one is not taken for a placeholder.
                    const QStringList text{
                        QStringLiteral("account: %1").arg(ServiceParameters::accountName()),
                        QStringLiteral("usage: %1 of %2 used, %3 left (%4%)")
                            .arg(F::text(u.use), F::text(u.total), F::text(u.last),
                                 F::text(u.last_per)),
                        QStringLiteral("time left: %1")
                            .arg(
                                CliRecordFormat::shown((F::text(user.last_time) + QLatin1Char(' ') +
                                                        F::text(user.last_time_type))
                                                           .trimmed())),
                        QStringLiteral("expires: %1")
                            .arg(CliRecordFormat::shown(F::text(user.expire_time_format))),
                        QStringLiteral("last order: %1")
                            .arg(CliRecordFormat::shown(F::text(l.info))),
                    };
                    // The joined lines are the text form; the pairs are the structured form, with
                    // both records typed by the schema.
                    context->print(text.join(QLatin1Char('\n')),
                                   {{QStringLiteral("username"), ServiceParameters::accountName()},
                                    {QStringLiteral("use_detail"),
                                     CliSchema::instance().typed(JsonRecord::toObject(u),
                                                                 QStringLiteral("usage"))},
                                    {QStringLiteral("last_order"),
                                     CliSchema::instance().typed(JsonRecord::toObject(l),
                                                                 QStringLiteral("last-order"))}});
                    context->finish(CliContext::Success);
                }));
        }));
}
