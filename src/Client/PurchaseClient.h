// The purchase operations both front ends share: the packages, a package's price, an order,
// the payment addresses, and the rule for the amount due.
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/CreatedOrderReply.h"
#include "Network/PackageListReply.h"
#include "Network/PriceReply.h"
#include "Network/WeChatPayReply.h"

#include <QString>

class PurchaseClient
{
public:
    enum class PayMethod {
        Alipay, // one yuan less than the quoted price
        WeChat, // the quoted price
    };

    static PurchaseClient &shared();

    // What the subscriber pays for a quoted price with method.
    static qint64 amountDue(qint64 sumPrice, PayMethod method);

    void packages(ReplyHandlers<PackageListReply> reply);
    void price(const QString &pakId, const QString &coupon, ReplyHandlers<PriceReply> reply);
    // An order for the package; priceText is the amount as the subscriber was shown it.
    void order(const QString &pakId, const QString &coupon, const QString &priceText,
               ReplyHandlers<CreatedOrderReply> reply);
    // The WeChat Pay code of an order.
    void weChatPayCode(const QString &order, ReplyHandlers<WeChatPayReply> reply);
    // The Alipay cashier page of an order, opened in a browser.
    static QString aliPayPage(const QString &order);

private:
    PurchaseClient() = default;
};
