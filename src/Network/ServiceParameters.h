// The parameter sets of the service operations, built fresh for every call from the account
// and session of the moment, so screens and the command line send the same bodies.
#pragma once

#include <QJsonObject>
#include <QString>

class ServiceParameters
{
public:
    // "api/account/login"
    static QJsonObject login(const QString &username, const QString &password);
    // "api/account/reg"
    static QJsonObject registration(const QString &username, const QString &password,
                                    const QString &repassword);
    // "api/server/get_city"
    static QJsonObject cities(const QString &province);
    // "api/server/get_server_list_mac", one page (empty texts for no filter).
    static QJsonObject lineList(const QString &province, const QString &city, int page);
    // "api/server/get_server_list_mac", a search.
    // A search; with a page (from 1) the service answers that page of the matches.
    static QJsonObject lineSearch(const QString &keyword, int page = 0);
    // "api/server/get_rand_srv"; needs a session.
    static QJsonObject randomLine();
    // "api/orv/use_list"
    static QJsonObject useList(const QString &page);
    // "api/orv/order_list": this month's records or the earlier ones.
    static QJsonObject orderList(bool thisMonth);
    // "api/buy/packages"
    static QJsonObject packages();
    // "core/bus/gateway", price query.
    static QJsonObject priceQuery(const QString &pakId, const QString &coupon);
    // "core/bus/gateway", order creation; money is priceText read as a base-10 integer, JSON
    // null when it is not one.
    static QJsonObject orderCreation(const QString &pakId, const QString &coupon,
                                     const QString &priceText);
    // "api/account/get_code_new"
    static QJsonObject smsCode(const QString &phone, const QString &verify);
    // "api/account/set_phone"
    static QJsonObject setPhone(const QString &phone, const QString &phoneCode);
    // "api/account/chk_account_enable": the session token; needs a session.
    static QJsonObject accountCheck();
    // "api/ucenter/complain_line"
    static QJsonObject complaint(const QString &lineName, const QString &content,
                                 const QString &lineId, const QString &phone, const QString &title,
                                 const QString &verify);
    // "api/client/clear_session"; needs a session.
    static QJsonObject clearSession();
    // "api/wx/scan_qr"
    static QJsonObject scanQr(const QString &senceId);

    // The account name the service knows the account by: the WeChat name after a QR login,
    // else the user name.
    static QString accountName();
};
