// The catalogue of service operations: their paths, and each operation's URL, formed from the
// service address the first time the operation is used and then kept for the whole run.
#pragma once

#include <QString>

class ServiceEndpoints
{
public:
    static constexpr const char *Login = "api/account/login";
    static constexpr const char *Register = "api/account/reg";
    static constexpr const char *Verify = "api/account/verify";
    static constexpr const char *GetUrl = "api/account/get_url";
    static constexpr const char *GetCodeNew = "api/account/get_code_new";
    static constexpr const char *SetPhone = "api/account/set_phone";
    static constexpr const char *CheckAccountEnable = "api/account/chk_account_enable";
    static constexpr const char *GetProvince = "api/server/get_province";
    static constexpr const char *GetCity = "api/server/get_city";
    static constexpr const char *GetServerList = "api/server/get_server_list_mac";
    static constexpr const char *GetRandomServer = "api/server/get_rand_srv";
    static constexpr const char *UseDetail = "api/orv/use_detail";
    static constexpr const char *LastOrder = "api/orv/last_order";
    static constexpr const char *UseList = "api/orv/use_list";
    static constexpr const char *OrderList = "api/orv/order_list";
    static constexpr const char *Packages = "api/buy/packages";
    static constexpr const char *Gateway = "core/bus/gateway";
    static constexpr const char *AliPay = "api/orv/mac_ali";
    static constexpr const char *WeChatPay = "core/unionpay/get_qrcode_url_orvane";
    static constexpr const char *ComplainLine = "api/ucenter/complain_line";
    static constexpr const char *ClearSession = "api/client/clear_session";
    static constexpr const char *WeChatQr = "api/wx/get_qr";
    static constexpr const char *WeChatScan = "api/wx/scan_qr";
    static constexpr const char *JumpPage = "index.php/api/client/jump_url?action=";
    static constexpr const char *HealthCheck = "index.php/api/index/check";

    // The operation's URL: the service address of its first use followed by the path. A
    // service address changed later reaches only operations not used before.
    static QString url(const char *path);
    static QString url(const QString &path);

    // The web link of a jump action ("help", "forget_pass"): the web address, the jump page,
    // the action and the session token without line breaks (empty without a session, and
    // when the web address is not the service's own). Formed anew on every call.
    static QString jumpUrl(const QString &action);
    // Whether address is an http or https address on the host of the default web address or
    // of the service address: the only web site the session token is handed to.
    static bool isOwnWebAddress(const QString &address);
    // The Alipay cashier page of an order, opened in the browser.
    static QString aliPayPageUrl(const QString &order);
    // The address that answers the WeChat Pay code of an order.
    static QString weChatPayCodeUrl(const QString &order);

    // Forgets the formed URLs, as a restart would; for tests.
    static void resetForTesting();
};
