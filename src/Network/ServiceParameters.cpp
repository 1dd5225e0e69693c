// The parameter sets of the service operations.
#include "Network/ServiceParameters.h"

#include "Network/LoginSession.h"

namespace {

// Builds the JSON bodies of the service operations from the caller's arguments, fixed values and,
// where needed, the state of LoginSession. Nothing is cached here: the account name, session and
// token are read when a body is built, so a body made before a login or logout keeps the old
// values. The two purchase requests share one helper and differ in their request type and the
// price. Most flags and numbers travel as JSON text, so the type of a value matters as much as its
// key.
QString sessionId()
{
    // Without a session this gives a null string instead of failing, so the callers still build a
    // body, with an empty session_id.
    return LoginSession::share().session().value_or(QString());
}

// Common body of priceQuery() and orderCreation(); reqType "1" asks for the price and "2" creates
// the order. Changing a fixed value here changes both, which keeps the quoted and the ordered
// purchase alike.
QJsonObject gateway(const QString &reqType, const QString &pakId, const QString &coupon)
{
    return {
        {QStringLiteral("username"), ServiceParameters::accountName()},
        {QStringLiteral("req_type"), reqType},
        {QStringLiteral("pak_id"), pakId},
        {QStringLiteral("exec_type"), QStringLiteral("add_time")},
        {QStringLiteral("balance_flag"), QStringLiteral("false")},
        {QStringLiteral("num"), QStringLiteral("1")},
        {QStringLiteral("terminal_type"), QStringLiteral("ios")},
        {QStringLiteral("add_terminal"), QStringLiteral("0")},
        {QStringLiteral("coupon"), coupon},
    };
}

} // namespace

QString ServiceParameters::accountName()
{
    return LoginSession::share().accountName();
}

QJsonObject ServiceParameters::login(const QString &username, const QString &password)
{
    return {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

QJsonObject ServiceParameters::registration(const QString &username, const QString &password,
                                            const QString &repassword)
{
    return {{QStringLiteral("username"), username},
            {QStringLiteral("password"), password},
            {QStringLiteral("re_password"), repassword}};
}

QJsonObject ServiceParameters::cities(const QString &province)
{
    return {{QStringLiteral("province"), province}};
}

QJsonObject ServiceParameters::lineList(const QString &province, const QString &city, int page)
{
    // The page goes out as a JSON number here, while useList() and orderList() send theirs as
    // text.
    return {{QStringLiteral("province"), province},
            {QStringLiteral("city"), city},
            {QStringLiteral("page"), page}};
}

QJsonObject ServiceParameters::lineSearch(const QString &keyword, int page)
{
    QJsonObject parameters{{QStringLiteral("keyword"), keyword}};
    // Zero, the default, and negative pages leave the key out altogether; page 2 adds "page": 2.
    if (page > 0)
        parameters.insert(QStringLiteral("page"), page);
    return parameters;
}

QJsonObject ServiceParameters::randomLine()
{
    return {{QStringLiteral("session_id"), sessionId()},
            {QStringLiteral("platform"), QStringLiteral("ios")},
            {QStringLiteral("is_static"), QStringLiteral("false")}};
}

QJsonObject ServiceParameters::useList(const QString &page)
{
    return {{QStringLiteral("page"), page}};
}

QJsonObject ServiceParameters::orderList(bool thisMonth)
{
    // The page is fixed at "1"; true gives cur_month "1" and false gives "2", not "0".
    return {{QStringLiteral("page"), QStringLiteral("1")},
            {QStringLiteral("cur_month"), thisMonth ? QStringLiteral("1") : QStringLiteral("2")}};
}

QJsonObject ServiceParameters::packages()
{
    return {{QStringLiteral("pak_origin"), QStringLiteral("3")}};
}

QJsonObject ServiceParameters::priceQuery(const QString &pakId, const QString &coupon)
{
    return gateway(QStringLiteral("1"), pakId, coupon);
}

QJsonObject ServiceParameters::orderCreation(const QString &pakId, const QString &coupon,
                                             const QString &priceText)
{
    QJsonObject params = gateway(QStringLiteral("2"), pakId, coupon);
    bool ok = false;
    // A failed conversion returns 0, which looks like a real price, so ok has to decide: "199"
    // gives the number 199, "0" gives 0, and "19.90" or empty text gives null.
    const qlonglong money = priceText.toLongLong(&ok, 10);
    params.insert(QStringLiteral("money"), ok ? QJsonValue(money) : QJsonValue(QJsonValue::Null));
    return params;
}

QJsonObject ServiceParameters::smsCode(const QString &phone, const QString &verify)
{
    // Here num carries the phone number, unlike the num of the gateway body, which is a fixed "1".
    return {{QStringLiteral("code"), QStringLiteral("rst_pass")},
            {QStringLiteral("num"), phone},
            {QStringLiteral("verify"), verify}};
}

QJsonObject ServiceParameters::setPhone(const QString &phone, const QString &phoneCode)
{
    return {{QStringLiteral("phone"), phone}, {QStringLiteral("phone_code"), phoneCode}};
}

QJsonObject ServiceParameters::accountCheck()
{
    return {{QStringLiteral("token"), LoginSession::share().getToken()}};
}

QJsonObject ServiceParameters::complaint(const QString &lineName, const QString &content,
                                         const QString &lineId, const QString &phone,
                                         const QString &title, const QString &verify)
{
    // All six arguments are strings, so the compiler cannot catch two swapped ones; check their
    // order at each call.
    return {{QStringLiteral("line_name"), lineName}, {QStringLiteral("content"), content},
            {QStringLiteral("line_id"), lineId},     {QStringLiteral("phone"), phone},
            {QStringLiteral("title"), title},        {QStringLiteral("verify"), verify}};
}

QJsonObject ServiceParameters::clearSession()
{
    // Build this body before the local session is dropped, because the session id is read now and
    // would otherwise be empty.
    return {{QStringLiteral("username"), accountName()},
            {QStringLiteral("session_id"), sessionId()}};
}

QJsonObject ServiceParameters::scanQr(const QString &senceId)
{
    // The key is spelled like the sence_id member of WeChatLoginCode, which supplies the id to
    // poll with.
    return {{QStringLiteral("sence_id"), senceId}};
}
