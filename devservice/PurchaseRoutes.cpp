/*
 * Answers purchase requests and serves the pages that take the payment. The gateway quotes a price
 * or creates an unpaid order in the service's order book. The order number then leads to a cashier
 * page, directly or through a QR picture, and the form on that page posts to the confirmation
 * handler, which has the order paid and the account credited. The record handlers read the results
 * back from the account that the session check put into the request. The handlers keep no state of
 * their own; they work on the service and the request they are given.
 */
#include "devservice/PurchaseRoutes.h"

#include "devservice/QrCodeImage.h"
#include "devservice/ReferenceService.h"
#include "devservice/ServicePage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace {

using Access = ReferenceService::Access;
constexpr auto Post = QHttpServerRequest::Method::Post;
constexpr auto Get = QHttpServerRequest::Method::Get;

QString signedName(const ServiceRequest &r)
{
    return QString::fromUtf8(r.header("qs-username"));
}

ServiceAnswer packages(ReferenceService &service, ServiceRequest &r)
{
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        service.packages().packagesJson(r.text(QStringLiteral("pak_origin"))));
}

// Serves both the price query and the order itself, so the two go through the same checks and the
// same price calculation. The checks run from the user name to the coupon, and the first that
// fails decides the refusal.
ServiceAnswer gateway(ReferenceService &service, ServiceRequest &r)
{
    // The session check has already matched the header name to the account, so this ties the name
    // in the body to the same account.
    if (r.text(QStringLiteral("username")) != signedName(r))
        return ServiceAnswer::refusal(QStringLiteral("username"), QStringLiteral("账户信息不一致"));
    const QString reqType = r.text(QStringLiteral("req_type"));
    if (reqType != QLatin1String("1") && reqType != QLatin1String("2"))
        return ServiceAnswer::refusal(QStringLiteral("params"), QStringLiteral("不支持的请求类型"));
    if (r.text(QStringLiteral("exec_type")) != QLatin1String("add_time") ||
        r.text(QStringLiteral("num")) != QLatin1String("1"))
        return ServiceAnswer::refusal(QStringLiteral("params"),
                                      QStringLiteral("每次只能购买一份时长套餐"));
    const auto pakId = r.number(QStringLiteral("pak_id"));
    // A pak_id that gives no number leads to a null package and so to the same refusal as an id
    // outside the catalogue, such as 304.
    const PackageCatalogue::Package *package = pakId ? service.packages().package(*pakId) : nullptr;
    if (!package)
        return ServiceAnswer::refusal(QStringLiteral("package"), QStringLiteral("套餐不存在"));
    const auto price = service.packages().price(*package, r.text(QStringLiteral("coupon")));
    if (!price)
        return ServiceAnswer::refusal(QStringLiteral("coupon"),
                                      QStringLiteral("优惠券无效或已过期"));
    // Type 1 ends here with the price alone and stores nothing. For package 303 with ORVANE5 it
    // answers 235; type 2 goes on and creates an order at that same amount.
    if (reqType == QLatin1String("1"))
        return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("获取成功"),
                                      QJsonObject{{QStringLiteral("sum_price"), *price}});
    // The service computes the amount itself; a client that names one must name the same.
    const QJsonValue money = r.params().value(QStringLiteral("money"));
    if (money.isDouble() && money.toDouble() != double(*price))
        return ServiceAnswer::refusal(QStringLiteral("money"),
                                      QStringLiteral("订单金额与套餐价格不符"));
    const ServiceOrder &order =
        service.orders().create(r.account->id, *package, *price, service.now());
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("下单成功"),
                                  QJsonObject{{QStringLiteral("type"), QStringLiteral("add_time")},
                                              {QStringLiteral("order"), order.orderId}});
}

// The cashier page of a payment method; paying on it credits the account at once.
ServiceAnswer cashierPage(ReferenceService &service, const QString &orderId, const QString &payType)
{
    // The order book looks among the unpaid and the paid orders, so a page reloaded after payment
    // still finds its order.
    const ServiceOrder *order = service.orders().order(orderId);
    if (!order)
        return ServiceAnswer::html(ServicePage::html(QStringLiteral("订单不存在"),
                                                     QStringLiteral("<p>订单不存在或已失效。</p>")),
                                   404);
    const QString method =
        payType == QLatin1String("ali") ? QStringLiteral("支付宝") : QStringLiteral("微信支付");
    // The four values go in through a single arg call, so a percent sign inside a package name is
    // not taken for another placeholder.
    QString body =
        QStringLiteral("<h2>%1收银台</h2><table>"
                       "<tr><td>订单号</td><td>%2</td></tr>"
                       "<tr><td>商品</td><td>OrvaneIP %3</td></tr>"
                       "<tr><td>金额</td><td>¥%4</td></tr></table>")
            .arg(method, ServicePage::escape(order->orderId),
                 ServicePage::escape(order->packageName), ServicePage::escape(order->money));
    // A paid order gets a note in place of the form, so the page offers no second payment.
    if (order->paid) {
        body += QStringLiteral("<p>该订单已支付，感谢您的购买。</p>");
    } else {
        // The hidden fields carry the order number and method to the confirmation handler. payType
        // is inserted as it is, so callers must pass a fixed word, as the two page handlers below
        // do.
        body += QStringLiteral("<form method=\"post\" action=\"/api/orv/pay_confirm\">"
                               "<input type=\"hidden\" name=\"order\" value=\"%1\">"
                               "<input type=\"hidden\" name=\"type\" value=\"%2\">"
                               "<button type=\"submit\">确认支付 ¥%3</button></form>"
                               "<p class=\"note\">演示服务：不会产生真实扣款。</p>")
                    .arg(ServicePage::escape(order->orderId), payType,
                         ServicePage::escape(order->money));
    }
    return ServiceAnswer::html(ServicePage::html(method, body));
}

ServiceAnswer aliPage(ReferenceService &service, ServiceRequest &r)
{
    return cashierPage(service, r.query(QStringLiteral("order")), QStringLiteral("ali"));
}

ServiceAnswer wechatPage(ReferenceService &service, ServiceRequest &r)
{
    return cashierPage(service, r.query(QStringLiteral("order")), QStringLiteral("wechat"));
}

// Paying moves the order out of the unpaid ones, so sending the form twice credits the time once
// and answers the second request with status 409.
ServiceAnswer payConfirm(ReferenceService &service, ServiceRequest &r)
{
    const QString orderId = r.formValue(QStringLiteral("order"));
    // Reduces the form value to one of two words: whatever is not "wechat" is recorded as "ali".
    const QString type = r.formValue(QStringLiteral("type")) == QLatin1String("wechat")
                             ? QStringLiteral("wechat")
                             : QStringLiteral("ali");
    if (!service.payOrder(orderId, type))
        return ServiceAnswer::html(ServicePage::html(QStringLiteral("支付失败"),
                                                     QStringLiteral("<p>订单不存在或已支付。</p>")),
                                   409);
    return ServiceAnswer::html(
        ServicePage::html(QStringLiteral("支付成功"),
                          QStringLiteral("<p>支付成功，时长已到账。请回到客户端查看。</p>")));
}

// Returns the address of a picture, not the picture itself. The chain is this address, then the
// PNG from wechatQr, then the wechat_pay page whose address that PNG encodes.
ServiceAnswer wechatCode(ReferenceService &service, ServiceRequest &r)
{
    const QString orderId = r.query(QStringLiteral("order"));
    const ServiceOrder *order = service.orders().order(orderId);
    // An order of another account gets the same answer as one that does not exist.
    if (!order || order->uid != r.account->id)
        return ServiceAnswer::refusal(QStringLiteral("order"), QStringLiteral("订单不存在"));
    if (order->paid)
        return ServiceAnswer::refusal(QStringLiteral("order"), QStringLiteral("订单已支付"));
    // The base address already ends in a slash, so the path is added without one. The order number
    // came from the query and is percent-encoded again before it goes into a new one.
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        QJsonObject{{QStringLiteral("url"),
                     service.baseAddress() + QStringLiteral("api/orv/wechat_qr?order=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(orderId))}});
}

ServiceAnswer wechatQr(ReferenceService &service, ServiceRequest &r)
{
    const QString orderId = r.query(QStringLiteral("order"));
    if (!service.orders().order(orderId))
        return ServiceAnswer::notFound();
    return ServiceAnswer::bytes(
        "image/png",
        QrCodeImage::png(service.baseAddress() + QStringLiteral("api/orv/wechat_pay?order=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(orderId))));
}

// Rounds to the nearest whole percent; a total of zero gives 0 instead of a division by zero.
int percent(double part, double whole)
{
    return whole > 0 ? int(std::lround(100.0 * part / whole)) : 0;
}

// Rounds the hours first and works out the rest from the rounded values, so the three numbers
// shown agree. With 720 hours in total and 700.4 left, it reports 700 left and 20 used, as 97 and
// 3 percent.
ServiceAnswer usageDetail(ReferenceService &, ServiceRequest &r)
{
    const ServiceAccount &a = *r.account;
    const qint64 total = qint64(std::lround(a.totalHours));
    const qint64 last = qint64(std::lround(a.lastHours));
    // More hours left than the total would make this negative, so it stops at zero.
    const qint64 use = std::max<qint64>(0, total - last);
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        QJsonObject{{QStringLiteral("total"), total},
                    {QStringLiteral("use"), use},
                    {QStringLiteral("last"), last},
                    {QStringLiteral("use_per"), percent(double(use), double(total))},
                    {QStringLiteral("last_per"), percent(double(last), double(total))}});
}

ServiceAnswer lastOrder(ReferenceService &service, ServiceRequest &r)
{
    const ServiceAccount &a = *r.account;
    QString info;
    // Payment appends to this list, so the last entry is the newest purchase and its createTime is
    // the time of payment. Without orders the info text stays empty.
    if (!a.orders.isEmpty()) {
        const ServiceOrder &o = a.orders.constLast();
        info = QStringLiteral("%1 ¥%2 %3 购买")
                   .arg(o.packageName, o.money,
                        QDateTime::fromSecsSinceEpoch(o.createTime)
                            .toString(QStringLiteral("yyyy-MM-dd")));
    }
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(a.superVipUntil);
    // Zero means no expiry was ever set. Without this test the text fields would show a date in
    // 1970.
    const bool hasExpiry = a.superVipUntil > 0;
    const QJsonObject user{
        {QStringLiteral("expire_time"),
         hasExpiry ? expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()},
        {QStringLiteral("vip_time"),
         hasExpiry ? expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()},
        {QStringLiteral("s_vip_time"), a.superVipUntil},
        {QStringLiteral("expire_time_format"),
         hasExpiry ? expiry.toString(QStringLiteral("yyyy年MM月dd日")) : QString()},
        {QStringLiteral("sum_num"), QStringLiteral("3")},
        {QStringLiteral("pc_num"), QStringLiteral("1")},
        {QStringLiteral("app_num"), QStringLiteral("1")},
        {QStringLiteral("plugin_num"), QStringLiteral("1")},
        {QStringLiteral("last_time"), a.lastHours},
        {QStringLiteral("last_time_type"), QStringLiteral("小时")},
    };
    Q_UNUSED(service)
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        QJsonObject{{QStringLiteral("info"), info}, {QStringLiteral("user"), user}});
}

ServiceAnswer usageList(ReferenceService &, ServiceRequest &r)
{
    QJsonArray list;
    const QList<qint64> &checks = r.account->checks;
    // Walks backwards, so the entry recorded last comes first, and stops after 20. The index is
    // signed: for an empty list it starts at -1 and the loop does not run.
    for (qsizetype i = checks.size() - 1; i >= 0 && list.size() < 20; --i)
        list.append(QJsonObject{{QStringLiteral("create_time"), checks.at(i)}});
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("获取成功"), list);
}

ServiceAnswer orderList(ReferenceService &service, ServiceRequest &r)
{
    const QString month = r.text(QStringLiteral("cur_month"));
    if (month != QLatin1String("1") && month != QLatin1String("2"))
        return ServiceAnswer::refusal(QStringLiteral("params"), QStringLiteral("月份参数不正确"));
    const QDate today = QDateTime::fromSecsSinceEpoch(service.now()).date();
    // addMonths shortens the day where needed, so 31 March becomes the last day of February and
    // does not slip back into March.
    const QDate wanted = month == QLatin1String("1") ? today : today.addMonths(-1);
    QJsonArray list;
    const QList<ServiceOrder> &orders = r.account->orders;
    for (qsizetype i = orders.size() - 1; i >= 0; --i) {
        const ServiceOrder &o = orders.at(i);
        const QDate d = QDateTime::fromSecsSinceEpoch(o.createTime).date();
        // The year is compared too: in January 2025 the previous month is December 2024, not
        // December of another year.
        if (d.year() != wanted.year() || d.month() != wanted.month())
            continue;
        list.append(
            QJsonObject{{QStringLiteral("name"), QStringLiteral("OrvaneIP %1").arg(o.packageName)},
                        {QStringLiteral("create_time"), o.createTime},
                        {QStringLiteral("order_id"), o.orderId},
                        {QStringLiteral("pak_name"), o.packageName},
                        {QStringLiteral("money"), o.money}});
    }
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("获取成功"), list);
}

} // namespace

void PurchaseRoutes::install(ReferenceService &service)
{
    // Turns a plain function into the one-argument handler that addRoute expects. The service is
    // captured by reference, so it must outlive the routes, which its own server holds.
    auto bind = [&service](ServiceAnswer (*f)(ReferenceService &, ServiceRequest &)) {
        return [&service, f](ServiceRequest &r) { return f(service, r); };
    };
    // Handlers that use r.account need Session, because only that level sets it. The Open pages
    // run without the session check and find an order by its number alone.
    service.addRoute(QStringLiteral("api/buy/packages"), Post, Access::Signed, bind(packages));
    service.addRoute(QStringLiteral("core/bus/gateway"), Post, Access::Session, bind(gateway));
    service.addRoute(QStringLiteral("api/orv/mac_ali"), Get, Access::Open, bind(aliPage));
    service.addRoute(QStringLiteral("api/orv/wechat_pay"), Get, Access::Open, bind(wechatPage));
    service.addRoute(QStringLiteral("api/orv/pay_confirm"), Post, Access::Open, bind(payConfirm));
    service.addRoute(QStringLiteral("core/unionpay/get_qrcode_url_orvane"), Post, Access::Session,
                     bind(wechatCode));
    service.addRoute(QStringLiteral("api/orv/wechat_qr"), Get, Access::Open, bind(wechatQr));
    service.addRoute(QStringLiteral("api/orv/use_detail"), Post, Access::Session,
                     bind(usageDetail));
    service.addRoute(QStringLiteral("api/orv/last_order"), Post, Access::Session, bind(lastOrder));
    service.addRoute(QStringLiteral("api/orv/use_list"), Post, Access::Session, bind(usageList));
    service.addRoute(QStringLiteral("api/orv/order_list"), Post, Access::Session, bind(orderList));
}
