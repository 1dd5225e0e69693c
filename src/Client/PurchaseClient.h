// The purchase operations both front ends share: the packages, a package's price, the rule
// for the amount due, and a purchase as small asynchronous steps (price, order, payment).
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/CreatedOrderReply.h"
#include "Network/PackageListReply.h"
#include "Network/PriceReply.h"
#include "Network/WeChatPayReply.h"

#include <QString>

#include <functional>

class PurchaseClient
{
public:
    enum class PayMethod {
        Alipay, // one yuan less than the quoted price
        WeChat, // the quoted price
    };

    // The steps of a purchase, for saying where one stopped.
    enum class Step {
        Price,       // the price query
        Order,       // the order creation
        PaymentCode, // the WeChat Pay code of the order
    };

    // A purchase ready to be paid: the order, the amount due and where to pay it (the Alipay
    // cashier page, or the address of the WeChat Pay code).
    struct Payment
    {
        QString order;
        qint64 amount = 0;
        PayMethod method = PayMethod::Alipay;
        QString address;
    };

    // What the caller of purchase() hears: exactly one of them.
    struct PurchaseHandlers
    {
        std::function<void(const Payment &payment)> ready = {};
        // The service said no at step, with its code and message.
        std::function<void(Step step, const QString &code, const QString &msg)> refused = {};
        // No usable answer at step.
        std::function<void(Step step, const RequestError &error)> failed = {};
        // An answer at step without what the next step needs (the price, the order number,
        // the code's address), or one whose ret is neither 0 nor 1.
        std::function<void(Step step)> incomplete = {};
    };

    static PurchaseClient &shared();

    // What the subscriber pays for a price (whole yuan from the service, or a package's list
    // price) with method.
    static qint64 amountDue(qint64 sumPrice, PayMethod method);
    static double amountDue(double price, PayMethod method);

    void packages(ReplyHandlers<PackageListReply> reply);
    void price(const QString &pakId, const QString &coupon, ReplyHandlers<PriceReply> reply);
    // A purchase of the package with the coupon: its price, then the order (the service
    // computes the amount itself and the order names none), then the place to pay.
    void purchase(const QString &pakId, const QString &coupon, PayMethod method,
                  PurchaseHandlers handlers);
    // The Alipay cashier page of an order, opened in a browser.
    static QString aliPayPage(const QString &order);

private:
    PurchaseClient() = default;
    void order(const QString &pakId, const QString &coupon, Payment payment,
               std::shared_ptr<PurchaseHandlers> handlers);
    void paymentCode(Payment payment, std::shared_ptr<PurchaseHandlers> handlers);
};
