// orvaneip-cli packages
#include "app/cli/PackagesCommand.h"

#include "Client/PurchaseClient.h"
#include "Network/PackageListReply.h"
#include "app/cli/CliRecordFormat.h"
#include "app/cli/CliSchema.h"
#include "app/cli/CliServiceCall.h"

#include <QJsonArray>

// Turns any operand into a usage error before the service is asked. The rest happens in the reply
// callback, where one loop fills both the JSON array and the text lines, so the two outputs list
// the same packages in the same order.
void PackagesCommand::run(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.usageError(QStringLiteral("packages takes no operands"));
        return;
    }
    CliContext *context = &ctx;
    PurchaseClient::shared().packages(
        CliServiceCall::reply<PackageListReply>(ctx, [context](const PackageListReply &answer) {
            // A missing list is a decoding error, whereas an empty one is a valid answer: it
            // prints an empty array and still ends in success.
            if (!answer.ret_data) {
                context->decodingError(QStringLiteral("the package answer carries no list"));
                return;
            }
            QJsonArray array;
            QStringList text;
            for (const Package &package : *answer.ret_data) {
                array.append(CliSchema::instance().typed(JsonRecord::toObject(package),
                                                         QStringLiteral("package")));
                text << CliRecordFormat::packageText(package);
            }
            if (text.isEmpty())
                context->aside(QStringLiteral("no packages on sale"));
            context->print(text.join(QLatin1Char('\n')), {{QStringLiteral("packages"), array}});
            context->finish(CliContext::Success);
        }));
}
