/*
 * Runs a purchase as chained requests: the price, then the order, then for WeChat the payment
 * code. A Payment is filled on the way, first with method and amount, then the order number, then
 * the address, and is handed to ready once complete. A step that cannot go on reports itself
 * through one handler and starts nothing further. The object holds no state of its own; what a
 * purchase needs travels in the callbacks' captures.
 */
#include "Client/PurchaseClient.h"

#include "Client/ServiceRequest.h"
#include "Network/ServiceParameters.h"

PurchaseClient &PurchaseClient::shared()
{
    static PurchaseClient instance;
    return instance;
}

// A price of 100 gives 99 with Alipay and 100 with WeChat.
qint64 PurchaseClient::amountDue(qint64 sumPrice, PayMethod method)
{
    return method == PayMethod::Alipay ? sumPrice - 1 : sumPrice;
}

// For prices with a fraction: 29.5 gives 28.5 with Alipay. A plain int converts equally well to
// both overloads and does not compile, so the caller has to choose the type.
double PurchaseClient::amountDue(double price, PayMethod method)
{
    return method == PayMethod::Alipay ? price - 1 : price;
}

void PurchaseClient::packages(ReplyHandlers<PackageListReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::Packages, ServiceParameters::packages(),
                         std::move(reply));
}

void PurchaseClient::price(const QString &pakId, const QString &coupon,
                           ReplyHandlers<PriceReply> reply)
{
    // Order creation goes to the same endpoint, so it is the parameters that tell the two requests
    // apart. purchase() uses this query as its first step.
    ServiceRequest::send(ServiceEndpoints::Gateway, ServiceParameters::priceQuery(pakId, coupon),
                         std::move(reply));
}

void PurchaseClient::purchase(const QString &pakId, const QString &coupon, PayMethod method,
                              PurchaseHandlers handlers)
{
    // Four callbacks need the handlers and std::function copies what it captures; the shared
    // pointer lets them all use one set for as long as a step is pending.
    auto shared = std::make_shared<PurchaseHandlers>(std::move(handlers));
    price(pakId, coupon,
          {[this, pakId, coupon, method, shared](const PriceReply &answer) {
               // Both the record and the price in it are optional and must be tested before they
               // are dereferenced below.
               if (!answer.ret_data || !answer.ret_data->sum_price) {
                   // Any handler may be left empty, and calling an empty std::function throws,
                   // hence the test before each call.
                   if (shared->incomplete)
                       shared->incomplete(Step::Price);
                   return;
               }
               Payment payment;
               payment.method = method;
               payment.amount = amountDue(answer.ret_data->sum_price->toInteger(), method);
               order(pakId, coupon, std::move(payment), shared);
           },
           [shared](const QString &code, const QString &msg) {
               if (shared->refused)
                   shared->refused(Step::Price, code, msg);
           },
           [shared](const RequestError &error) {
               if (shared->failed)
                   shared->failed(Step::Price, error);
           },
           [shared](const PriceReply &) {
               // An answer that is neither yes nor no ends the purchase in the same way as one
               // without a price.
               if (shared->incomplete)
                   shared->incomplete(Step::Price);
           }});
}

void PurchaseClient::order(const QString &pakId, const QString &coupon, Payment payment,
                           std::shared_ptr<PurchaseHandlers> handlers)
{
    // The reply type is spelled out because the compiler cannot deduce it from a braced list;
    // price() passes a typed ReplyHandlers instead.
    ServiceRequest::send<CreatedOrderReply>(
        ServiceEndpoints::Gateway, ServiceParameters::orderCreation(pakId, coupon, QString()),
        {[this, payment, handlers](const CreatedOrderReply &answer) mutable {
             // A missing record, a missing number and an empty number all become an empty string,
             // so the single test below covers the three cases. Writing to the captured payment is
             // what makes the lambda mutable.
             payment.order =
                 answer.ret_data ? answer.ret_data->order.value_or(QString()) : QString();
             if (payment.order.isEmpty()) {
                 if (handlers->incomplete)
                     handlers->incomplete(Step::Order);
                 return;
             }
             // Alipay needs no third request: the page address follows from the order number, and
             // ready is called right here.
             if (payment.method == PayMethod::Alipay) {
                 payment.address = aliPayPage(payment.order);
                 if (handlers->ready)
                     handlers->ready(payment);
                 return;
             }
             paymentCode(std::move(payment), handlers);
         },
         [handlers](const QString &code, const QString &msg) {
             if (handlers->refused)
                 handlers->refused(Step::Order, code, msg);
         },
         [handlers](const RequestError &error) {
             if (handlers->failed)
                 handlers->failed(Step::Order, error);
         },
         [handlers](const CreatedOrderReply &) {
             if (handlers->incomplete)
                 handlers->incomplete(Step::Order);
         }});
}

void PurchaseClient::paymentCode(Payment payment, std::shared_ptr<PurchaseHandlers> handlers)
{
    // The order number is part of the address, so no parameters are passed along.
    ServiceRequest::sendTo<WeChatPayReply>(
        ServiceEndpoints::weChatPayCodeUrl(payment.order), std::nullopt,
        {[payment, handlers](const WeChatPayReply &answer) mutable {
             payment.address =
                 answer.ret_data ? answer.ret_data->url.value_or(QString()) : QString();
             // Without an address there is nothing to pay at, so ready is withheld although the
             // order already exists.
             if (payment.address.isEmpty()) {
                 if (handlers->incomplete)
                     handlers->incomplete(Step::PaymentCode);
                 return;
             }
             if (handlers->ready)
                 handlers->ready(payment);
         },
         [handlers](const QString &code, const QString &msg) {
             if (handlers->refused)
                 handlers->refused(Step::PaymentCode, code, msg);
         },
         [handlers](const RequestError &error) {
             if (handlers->failed)
                 handlers->failed(Step::PaymentCode, error);
         },
         [handlers](const WeChatPayReply &) {
             if (handlers->incomplete)
                 handlers->incomplete(Step::PaymentCode);
         }});
}

QString PurchaseClient::aliPayPage(const QString &order)
{
    return ServiceEndpoints::aliPayPageUrl(order);
}
