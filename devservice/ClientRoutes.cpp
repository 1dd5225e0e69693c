/*
 * Answers the requests around the account with small JSON replies and HTML pages. Each handler is
 * a plain function that takes the service and the request and returns a ServiceAnswer, and install
 * binds them to their paths. The handlers keep no state of their own: what varies comes from the
 * service's options, address pool, token store and account store. All routes but the one for
 * webAddresses are open, so a handler that wants to know the user must find out itself, as
 * jumpPage does.
 */
#include "devservice/ClientRoutes.h"

#include "devservice/ReferenceService.h"
#include "devservice/ServicePage.h"

#include <QDateTime>
#include <QJsonObject>

namespace {

using Access = ReferenceService::Access;
constexpr auto Post = QHttpServerRequest::Method::Post;
constexpr auto Get = QHttpServerRequest::Method::Get;

// Both values are built from baseAddress, which has to end in a slash for the agreement address to
// join up correctly.
ServiceAnswer webAddresses(ReferenceService &service, ServiceRequest &)
{
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        QJsonObject{{QStringLiteral("orv_agreement_url"),
                     service.baseAddress() + QStringLiteral("web/agreement")},
                    {QStringLiteral("orv_web_domain"), service.baseAddress()}});
}

ServiceAnswer healthCheck(ReferenceService &, ServiceRequest &)
{
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("ok"));
}

// The user is resolved before the action is looked at, but only the help page shows the result. An
// action that matches neither branch falls through to the 404 page.
ServiceAnswer jumpPage(ReferenceService &service, ServiceRequest &r)
{
    const QString action = r.query(QStringLiteral("action"));
    // The token names the session of the signed-in user; it is read, never shown or logged.
    const ServiceAccount *account = nullptr;
    // Three lookups in a row: token to session id, session id to a session at the current time,
    // session to account. If one of them finds nothing, account stays null and the page is still
    // served, with the text for a visitor who is not signed in.
    if (const auto session = service.tokens().sessionId(r.query(QStringLiteral("token"))))
        if (const ServiceSession *s = service.accounts().session(*session, service.now()))
            account = service.accounts().find(s->uid);
    // The user name is escaped because it is inserted into HTML as it was stored.
    const QString who =
        account ? QStringLiteral("<p>当前账户：%1</p>").arg(ServicePage::escape(account->username))
                : QStringLiteral("<p class=\"note\">未登录</p>");
    if (action == QLatin1String("help"))
        return ServiceAnswer::html(ServicePage::html(
            QStringLiteral("帮助中心"),
            who +
                QStringLiteral(
                    "<h3>如何更换IP？</"
                    "h3><p>"
                    "登录后在“换IP”页面点击“一键换IP”，或在线路列表中选择线路后再次点击确认连接。</"
                    "p>"
                    "<h3>自动换IP</"
                    "h3><p>"
                    "在设置中打开自动连接并设置周期（10秒以上），客户端会按周期断开并重新连接。</p>"
                    "<h3>剩余时间</h3><p>在“个人中心”查看剩余时间和订单，时间用完后可购买套餐。</"
                    "p>")));
    if (action == QLatin1String("forget_pass"))
        return ServiceAnswer::html(ServicePage::html(
            QStringLiteral("找回密码"),
            QStringLiteral(
                "<p>请使用已绑定的手机号联系客服重置密码。</p>"
                "<p class=\"note\">演示服务：演示账户 demo01 的密码是 demo123456。</p>")));
    // The action text is not echoed back, so nothing from the request reaches this page.
    return ServiceAnswer::html(
        ServicePage::html(QStringLiteral("页面不存在"), QStringLiteral("<p>未知的操作。</p>")),
        404);
}

ServiceAnswer homePage(ReferenceService &, ServiceRequest &)
{
    return ServiceAnswer::html(ServicePage::html(
        QStringLiteral("官网"),
        QStringLiteral(
            "<h2>OrvaneIP 换IP服务</h2><p>全国31个省份、300个城市、3000条线路，一键更换公网IP。</p>"
            "<p><a href=\"/web/agreement\">用户协议</a> · <a "
            "href=\"/download\">下载客户端</a></p>")));
}

ServiceAnswer agreementPage(ReferenceService &, ServiceRequest &)
{
    return ServiceAnswer::html(ServicePage::html(
        QStringLiteral("用户协议"),
        QStringLiteral("<h2>OrvaneIP 用户协议</h2><ol><li>用户应遵守当地法律法规使用本服务。</li>"
                       "<li>账户仅限本人使用，请妥善保管密码。</"
                       "li><li>套餐购买后按时长计费，剩余时间可在个人中心查看。</li></ol>")));
}

// The version shown is the clientVersion option, so it changes with the options and not with this
// text.
ServiceAnswer downloadPage(ReferenceService &service, ServiceRequest &)
{
    return ServiceAnswer::html(ServicePage::html(
        QStringLiteral("下载"),
        QStringLiteral("<p>最新版本：%1</p><p>请从发行渠道安装新版本的 OrvaneIP 客户端。</p>")
            .arg(ServicePage::escape(service.options().clientVersion))));
}

// With lookupReportsPeer set, the ip field is the address the request came from; otherwise it is
// the pool's current address. The switch touches that field alone: province, city and isp come
// from the pool in both cases.
ServiceAnswer addressLookup(ReferenceService &service, ServiceRequest &r)
{
    PublicAddressPool &pool = service.publicAddress();
    // The timestamp is in milliseconds and is cast to double, which holds whole numbers exactly up
    // to 2^53, far above any current time.
    return ServiceAnswer::json(QJsonObject{
        {QStringLiteral("ip"),
         service.options().lookupReportsPeer ? r.peerAddress() : pool.address()},
        {QStringLiteral("country"), QStringLiteral("中国")},
        {QStringLiteral("province"), pool.province()},
        {QStringLiteral("city"), pool.city()},
        {QStringLiteral("isp"), pool.isp()},
        {QStringLiteral("timestamp"), double(QDateTime::currentMSecsSinceEpoch())},
    });
}

// Chooses the address by the same option as addressLookup, so both lookups name the same address
// for the same caller while the pool is unchanged.
ServiceAnswer connectorLookup(ReferenceService &service, ServiceRequest &r)
{
    const QString ip =
        service.options().lookupReportsPeer ? r.peerAddress() : service.publicAddress().address();
    // The address travels in the argument that holds the message text in the other answers, not in
    // a data object.
    return ServiceAnswer::success(QStringLiteral("1"), ip);
}

} // namespace

void ClientRoutes::install(ReferenceService &service)
{
    // Adapts a handler to the one-argument form a route takes. The inner lambda copies the
    // function pointer but refers to the service itself, so it stays valid after install returns,
    // and the service must outlive its routes.
    auto bind = [&service](ServiceAnswer (*f)(ReferenceService &, ServiceRequest &)) {
        return [&service, f](ServiceRequest &r) { return f(service, r); };
    };
    service.addRoute(QStringLiteral("api/account/get_url"), Post, Access::Signed,
                     bind(webAddresses));
    service.addRoute(QStringLiteral("index.php/api/index/check"), Get | Post, Access::Open,
                     bind(healthCheck));
    service.addRoute(QStringLiteral("index.php/api/client/jump_url"), Get, Access::Open,
                     bind(jumpPage));
    service.addRoute(QString(), Get, Access::Open, bind(homePage));
    // Paths are given without the leading slash that the links in homePage carry.
    service.addRoute(QStringLiteral("web/agreement"), Get, Access::Open, bind(agreementPage));
    service.addRoute(QStringLiteral("download"), Get, Access::Open, bind(downloadPage));
    service.addRoute(QStringLiteral("ip/lookup"), Get, Access::Open, bind(addressLookup));
    service.addRoute(QStringLiteral("ip/connector"), Get | Post, Access::Open,
                     bind(connectorLookup));
}
