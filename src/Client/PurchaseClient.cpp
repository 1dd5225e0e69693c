#include "Client/PurchaseClient.h"

#include "Client/ServiceRequest.h"
#include "Network/ServiceParameters.h"

PurchaseClient &PurchaseClient::shared()
{
    static PurchaseClient instance;
    return instance;
}

qint64 PurchaseClient::amountDue(qint64 sumPrice, PayMethod method)
{
    return method == PayMethod::Alipay ? sumPrice - 1 : sumPrice;
}

void PurchaseClient::packages(ReplyHandlers<PackageListReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::Packages, ServiceParameters::packages(),
                         std::move(reply));
}

void PurchaseClient::price(const QString &pakId, const QString &coupon,
                           ReplyHandlers<PriceReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::Gateway, ServiceParameters::priceQuery(pakId, coupon),
                         std::move(reply));
}

void PurchaseClient::order(const QString &pakId, const QString &coupon, const QString &priceText,
                           ReplyHandlers<CreatedOrderReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::Gateway,
                         ServiceParameters::orderCreation(pakId, coupon, priceText),
                         std::move(reply));
}

void PurchaseClient::weChatPayCode(const QString &order, ReplyHandlers<WeChatPayReply> reply)
{
    ServiceRequest::sendTo(ServiceEndpoints::weChatPayCodeUrl(order), std::nullopt,
                           std::move(reply));
}

QString PurchaseClient::aliPayPage(const QString &order)
{
    return ServiceEndpoints::aliPayPageUrl(order);
}
