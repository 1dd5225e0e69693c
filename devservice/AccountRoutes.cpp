/*
 * Answers the account part of the HTTP API: password and QR login, registration, binding a phone,
 * the check before a connect, and logout. install() ties each handler to its path, methods and
 * access level; a handler reads the request's fields, works on the stores that ReferenceService
 * holds and returns a ServiceAnswer. Handlers on Session routes use r.account or r.sessionId
 * without testing them, so they depend on that access level, while accountCheck attaches the
 * session itself. Binding a phone runs from the captcha picture through the SMS code to the
 * binding. A QR login goes from qrCode and qrImage to the confirmation page, and ends when qrPoll
 * opens the session; it shares loginPayload with the password login.
 */
#include "devservice/AccountRoutes.h"

#include "devservice/QrCodeImage.h"
#include "devservice/ReferenceService.h"
#include "devservice/ServiceLog.h"
#include "devservice/ServicePage.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using Access = ReferenceService::Access;
constexpr auto Post = QHttpServerRequest::Method::Post;
constexpr auto Get = QHttpServerRequest::Method::Get;

// Eleven digits beginning with 1, without country code or spaces: 10000000000 passes,
// +8610000000000 does not. smsCode relies on this length when it masks the number.
bool isMobileNumber(const QString &phone)
{
    static const QRegularExpression re(QStringLiteral("^1[0-9]{10}$"));
    return re.match(phone).hasMatch();
}

// The + makes an empty text fail, so a missing code is refused as well.
bool isDigits(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
    return re.match(text).hasMatch();
}

// The login payload carries its flags as the texts "true" and "false", not as JSON booleans;
// accountCheck, in contrast, answers with real booleans.
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The cookie ties the picture to the client: issue() gets the one the client already has, if any,
// and the one it returns is set again. smsCode later reads the same cookie to check the typed
// text, so both must use kCookieName.
ServiceAnswer captchaPicture(ReferenceService &service, ServiceRequest &r)
{
    const CaptchaStore::Issued issued = service.captchas().issue(
        r.cookie(QString::fromLatin1(CaptchaStore::kCookieName)), service.now());
    ServiceAnswer a = ServiceAnswer::bytes("image/png", issued.png);
    a.withHeader("Set-Cookie", QByteArray(CaptchaStore::kCookieName) + '=' +
                                   issued.cookie.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax");
    // Keeps a client from showing a stored picture again instead of fetching the newly issued one.
    a.withHeader("Cache-Control", "no-store");
    return a;
}

ServiceAnswer login(ReferenceService &service, ServiceRequest &r)
{
    const QString username = r.text(QStringLiteral("username"));
    const QString password = r.text(QStringLiteral("password"));
    if (username.isEmpty() || password.isEmpty())
        return ServiceAnswer::refusal(QStringLiteral("params"),
                                      QStringLiteral("请输入用户名和密码"));
    ServiceAccount *account = service.accounts().authenticate(username, password);
    if (!account)
        return ServiceAnswer::refusal(QStringLiteral("login_failed"),
                                      QStringLiteral("用户名或密码错误"));
    // The false marks a password login and must agree with the one given to loginPayload below;
    // qrPoll passes true in both places.
    const QString session = service.accounts().openSession(account->id, false, service.now());
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("登录成功"),
                                  AccountRoutes::loginPayload(service, *account, session, false));
}

// Only the equality of the two passwords is checked here; registerAccount() decides on the rest,
// and its error text goes to the client as it is. No session is opened, so the new user still has
// to log in.
ServiceAnswer registration(ReferenceService &service, ServiceRequest &r)
{
    const QString password = r.text(QStringLiteral("password"));
    if (password != r.text(QStringLiteral("re_password")))
        return ServiceAnswer::refusal(QStringLiteral("params"),
                                      QStringLiteral("两次密码输入不一致"));
    QString error;
    if (!service.accounts().registerAccount(r.text(QStringLiteral("username")), password, &error))
        return ServiceAnswer::refusal(QStringLiteral("reg_failed"), error);
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("注册成功"));
}

// The checks run from purpose and number format to the captcha and the number's owner, and a code
// is sent only after the last of them. A malformed number is thus refused before the captcha is
// looked at.
ServiceAnswer smsCode(ReferenceService &service, ServiceRequest &r)
{
    const QString purpose = r.text(QStringLiteral("code"));
    const QString phone = r.text(QStringLiteral("num"));
    if (purpose != QLatin1String("rst_pass"))
        return ServiceAnswer::refusal(QStringLiteral("params"), QStringLiteral("不支持的短信类型"));
    if (!isMobileNumber(phone))
        return ServiceAnswer::refusal(QStringLiteral("phone"),
                                      QStringLiteral("请输入正确的手机号"));
    if (!service.captchas().check(r.cookie(QString::fromLatin1(CaptchaStore::kCookieName)),
                                  r.text(QStringLiteral("verify")), service.now()))
        return ServiceAnswer::refusal(QStringLiteral("verify"),
                                      QStringLiteral("图片验证码错误，请重新输入"));
    const ServiceAccount *owner = service.accounts().findByPhone(phone);
    // A number already bound to this same account passes, so its owner can ask for a code again.
    if (owner && owner->id != r.account->id)
        return ServiceAnswer::refusal(QStringLiteral("phone_used"),
                                      QStringLiteral("该手机号已绑定其他账户"));
    const QString code = service.sms().send(phone, service.now());
    // No SMS leaves this machine: the code is shown where the service runs.
    // The number is shown masked, as an SMS gateway's log would.
    const QString masked = phone.left(3) + QStringLiteral("****") + phone.right(4);
    // The format check above guarantees eleven digits, so the three leading and four trailing ones
    // never overlap: 10012345678 is logged as 100****5678.
    qCInfo(lcDevService).noquote()
        << QStringLiteral("SMS to %1: 您的验证码是 %2").arg(masked, code);
    // Receivers of the signal get the full number, unlike the log.
    Q_EMIT service.smsSent(phone, code);
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("短信验证码已发送"));
}

ServiceAnswer bindPhone(ReferenceService &service, ServiceRequest &r)
{
    const QString phone = r.text(QStringLiteral("phone"));
    const QString code = r.text(QStringLiteral("phone_code"));
    if (!isMobileNumber(phone))
        return ServiceAnswer::refusal(QStringLiteral("phone"),
                                      QStringLiteral("请输入正确的手机号"));
    // The digit test comes first, so a text that cannot be a code never reaches redeem().
    if (!isDigits(code) || !service.sms().redeem(phone, code, service.now()))
        return ServiceAnswer::refusal(QStringLiteral("phone_code"),
                                      QStringLiteral("短信验证码错误或已过期"));
    // Asked again although smsCode did so, because another account may have bound the number since
    // the code was sent. The code has been redeemed by now, even if this refuses.
    const ServiceAccount *owner = service.accounts().findByPhone(phone);
    if (owner && owner->id != r.account->id)
        return ServiceAnswer::refusal(QStringLiteral("phone_used"),
                                      QStringLiteral("该手机号已绑定其他账户"));
    // Replaces a number bound earlier without further question.
    r.account->phone = phone;
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("绑定成功"));
}

// Decides whether the account may connect. The route is Signed rather than Session so that this
// handler calls attachSession() itself and can turn an expired session into a normal answer.
// r.account and r.sessionId may be used only after that call has returned no refusal.
ServiceAnswer accountCheck(ReferenceService &service, ServiceRequest &r)
{
    const auto tokenSession = service.tokens().sessionId(r.text(QStringLiteral("token")));
    if (!tokenSession)
        return ServiceAnswer::refusal(QStringLiteral("token"), QStringLiteral("登录令牌无效"));
    if (auto refusal = service.attachSession(r)) {
        // An expired session is an answer the client acts on (it asks the user to log in).
        if (refusal->object().value(QStringLiteral("code")).toString() == QLatin1String("timeout"))
            return ServiceAnswer::success(QStringLiteral("timeout"),
                                          QStringLiteral("登录已过期，请重新登录"));
        // Refusals other than the timeout reach the client unchanged.
        return *refusal;
    }
    // The token and the attached session must belong to the same login; a token from an earlier
    // login of the same user is refused too if its session differs.
    if (*tokenSession != r.sessionId)
        return ServiceAnswer::refusal(QStringLiteral("token"),
                                      QStringLiteral("登录令牌与当前登录不符"));

    ServiceAccount &account = *r.account;
    const qint64 now = service.now();
    // Only a superVip account without rights gets "no_time". An account that is not superVip and
    // has no rights goes on and gets code "1" with s_vip false.
    if (account.superVip && !account.hasRights(now))
        return ServiceAnswer::success(QStringLiteral("no_time"),
                                      QStringLiteral("账户剩余时间不足，请购买套餐"));
    const bool allowed = account.hasRights(now);
    // An allowed check changes state: it records its time in the account and advances the public
    // address, using the provinces and cities of the line catalogue. Repeating the check repeats
    // both; a denied one does neither.
    if (allowed) {
        account.checks << now;
        LineCatalogue &lines = service.lines();
        service.publicAddress().advance(lines.provinces(),
                                        [&lines](const QString &p) { return lines.cities(p); });
    }
    // The code is "1" whether or not the connect is allowed, so the client has to read s_vip. That
    // field carries the result of hasRights(), not the account's superVip flag.
    return ServiceAnswer::success(
        QStringLiteral("1"),
        allowed ? QStringLiteral("允许连接") : QStringLiteral("此线路仅对超级会员开放"),
        QJsonObject{{QStringLiteral("vip"), account.vip}, {QStringLiteral("s_vip"), allowed}});
}

// Starts a QR login. The client shows the picture at image_url and passes sence_id to qrPoll until
// the login is settled. The path is appended directly, so baseAddress() has to end in a slash.
ServiceAnswer qrCode(ReferenceService &service, ServiceRequest &)
{
    const QString sence = service.qrLogins().issue(service.now());
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        QJsonObject{{QStringLiteral("image_url"),
                     service.baseAddress() + QStringLiteral("api/wx/qr_image?sence_id=") + sence},
                    {QStringLiteral("sence_id"), sence}});
}

ServiceAnswer qrImage(ReferenceService &service, ServiceRequest &r)
{
    const QString sence = r.query(QStringLiteral("sence_id"));
    if (sence.isEmpty())
        return ServiceAnswer::notFound();
    // The picture encodes the address of qrConfirmPage with the id in it. Only an empty id is
    // turned away here; whether it is still valid is settled when it is confirmed or polled.
    const QByteArray png = QrCodeImage::png(service.baseAddress() +
                                            QStringLiteral("api/wx/confirm?sence_id=") + sence);
    return ServiceAnswer::bytes("image/png", png).withHeader("Cache-Control", "no-store");
}

// The page a phone opens from the QR code; on this machine it stands in for WeChat's own
// confirmation screen.
ServiceAnswer qrConfirmPage(ReferenceService &service, ServiceRequest &r)
{
    // One route serves both steps: GET shows the form, and the form posts back to the same path
    // with the id in a hidden field.
    if (r.method() == "POST") {
        const QString sence = r.formValue(QStringLiteral("sence_id"));
        const ServiceAccount *account = service.accounts().authenticate(
            r.formValue(QStringLiteral("username")), r.formValue(QStringLiteral("password")));
        // confirmQrScan() runs only after the password was accepted, so a mistyped one confirms
        // nothing. A wrong password and an expired code end on the same page.
        const bool ok = account && service.confirmQrScan(sence, account->username);
        return ServiceAnswer::html(ServicePage::html(
            QStringLiteral("微信扫码登录"),
            ok ? QStringLiteral("<p>已确认登录，请回到客户端。</p>")
               : QStringLiteral("<p>确认失败：账户或密码错误，或二维码已失效。</p>")));
    }
    // The id comes from the address and goes into an attribute value, where a raw quotation mark
    // would end the attribute; hence the escaping.
    const QString sence = ServicePage::escape(r.query(QStringLiteral("sence_id")));
    return ServiceAnswer::html(ServicePage::html(
        QStringLiteral("微信扫码登录"),
        QStringLiteral("<p>确认在 OrvaneIP 客户端登录？</p>"
                       "<form method=\"post\" action=\"/api/wx/confirm\">"
                       "<input type=\"hidden\" name=\"sence_id\" value=\"%1\">"
                       "<p><input name=\"username\" placeholder=\"用户名\"></p>"
                       "<p><input name=\"password\" type=\"password\" placeholder=\"密码\"></p>"
                       "<button type=\"submit\">确认登录</button></form>")
            .arg(sence)));
}

// Answers one poll of a waiting client: refusal for an unknown id, code "0" while nobody has
// confirmed, and code "1" with a new session once somebody has.
ServiceAnswer qrPoll(ReferenceService &service, ServiceRequest &r)
{
    const QString sence = r.text(QStringLiteral("sence_id"));
    QrLoginBook &book = service.qrLogins();
    QrLoginBook::State state = book.poll(sence, service.now());
    const auto &options = service.options();
    // Confirms by itself when the option is above 0. With qrAutoConfirmAfterPolls at 3, a waiting
    // id is confirmed for qrAutoConfirmUser once its poll count has reached 3. confirmQrScan() has
    // a lasting effect and must stay last in the condition. Setting the state here lets this same
    // poll log in instead of the next one.
    if (state == QrLoginBook::State::Waiting && options.qrAutoConfirmAfterPolls > 0 &&
        book.polls(sence) >= options.qrAutoConfirmAfterPolls &&
        service.confirmQrScan(sence, options.qrAutoConfirmUser))
        state = QrLoginBook::State::Confirmed;
    if (state == QrLoginBook::State::Unknown)
        return ServiceAnswer::refusal(QStringLiteral("qr_expired"),
                                      QStringLiteral("二维码已失效，请重新获取"));
    if (state == QrLoginBook::State::Waiting)
        return ServiceAnswer::success(QStringLiteral("0"), QStringLiteral("等待扫码"));
    // The user has to be read before spend() uses up the id. The id is spent even when the account
    // is not found, so one confirmation opens at most one session.
    const ServiceAccount *account = service.accounts().find(book.confirmedUid(sence));
    book.spend(sence);
    if (!account)
        return ServiceAnswer::refusal(QStringLiteral("qr_expired"),
                                      QStringLiteral("二维码已失效，请重新获取"));
    const QString session = service.accounts().openSession(account->id, true, service.now());
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("扫码登录成功"),
                                  AccountRoutes::loginPayload(service, *account, session, true));
}

// Closes the session of the request, but only if the body names the same session and user as the
// request itself does.
ServiceAnswer clearSession(ReferenceService &service, ServiceRequest &r)
{
    if (r.text(QStringLiteral("session_id")) != r.sessionId)
        return ServiceAnswer::refusal(QStringLiteral("session"), QStringLiteral("会话信息不一致"));
    // The name is compared with the request's header, not with the account. After a QR login the
    // client knows the user by wechatName, and this passes as long as it sends the same name in
    // both places.
    if (r.text(QStringLiteral("username")) != QString::fromUtf8(r.header("qs-username")))
        return ServiceAnswer::refusal(QStringLiteral("username"), QStringLiteral("账户信息不一致"));
    service.accounts().closeSession(r.sessionId);
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("已退出登录"));
}

} // namespace

// Builds the data that both kinds of login return. With wechat set, the username field holds the
// account's wechatName instead of its login name.
QJsonObject AccountRoutes::loginPayload(const ReferenceService &service,
                                        const ServiceAccount &account, const QString &sessionId,
                                        bool wechat)
{
    // is_super is worked out from hasRights() at this moment, not copied from the superVip flag,
    // so it can be out of date later; accountCheck asks afresh. last_time is a number of hours,
    // and last_time_type names that unit for display.
    const QJsonObject info{
        {QStringLiteral("id"), account.id},
        {QStringLiteral("username"), wechat ? account.wechatName : account.username},
        {QStringLiteral("phone"), account.phone},
        {QStringLiteral("token"), account.accountToken},
        {QStringLiteral("is_super"), yesNo(account.hasRights(service.now()))},
        {QStringLiteral("is_pay"), yesNo(account.paid)},
        {QStringLiteral("is_vip"), yesNo(account.vip)},
        {QStringLiteral("last_time"), account.lastHours},
        {QStringLiteral("last_time_type"), QStringLiteral("小时")},
    };
    return QJsonObject{{QStringLiteral("session_id"), sessionId},
                       {QStringLiteral("MAC_UP_VERSION_IN"), service.options().clientVersion},
                       {QStringLiteral("info"), info}};
}

void AccountRoutes::install(ReferenceService &service)
{
    // Wraps a plain handler function into the one-argument form a route takes. The function
    // pointer is captured by value because f ends with this call; the service is captured by
    // reference and has to outlive its routes.
    auto bind = [&service](ServiceAnswer (*f)(ReferenceService &, ServiceRequest &)) {
        return [&service, f](ServiceRequest &r) { return f(service, r); };
    };
    service.addRoute(QStringLiteral("api/account/login"), Post, Access::Signed, bind(login));
    service.addRoute(QStringLiteral("api/account/reg"), Post, Access::Signed, bind(registration));
    service.addRoute(QStringLiteral("api/account/verify"), Get | Post, Access::Open,
                     bind(captchaPicture));
    // Session access is required here and for set_phone, since both handlers dereference r.account
    // at once.
    service.addRoute(QStringLiteral("api/account/get_code_new"), Post, Access::Session,
                     bind(smsCode));
    service.addRoute(QStringLiteral("api/account/set_phone"), Post, Access::Session,
                     bind(bindPhone));
    // Must stay Signed: with Session access, an expired login could be refused before accountCheck
    // has the chance to answer "timeout" as a success.
    service.addRoute(QStringLiteral("api/account/chk_account_enable"), Post, Access::Signed,
                     bind(accountCheck));
    service.addRoute(QStringLiteral("api/wx/get_qr"), Post, Access::Signed, bind(qrCode));
    service.addRoute(QStringLiteral("api/wx/qr_image"), Get, Access::Open, bind(qrImage));
    service.addRoute(QStringLiteral("api/wx/confirm"), Get | Post, Access::Open,
                     bind(qrConfirmPage));
    // Signed and not Session, because the polling client has no session until this route gives it
    // one.
    service.addRoute(QStringLiteral("api/wx/scan_qr"), Post, Access::Signed, bind(qrPoll));
    service.addRoute(QStringLiteral("api/client/clear_session"), Post, Access::Session,
                     bind(clearSession));
}
