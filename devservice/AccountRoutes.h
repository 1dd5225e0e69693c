// The account operations of the service: login, registration, captcha, SMS code, phone
// binding, the account check before a tunnel, QR login, and logout.
#pragma once

#include <QJsonObject>

class ReferenceService;
struct ServiceAccount;

class AccountRoutes
{
public:
    static void install(ReferenceService &service);
    // The login payload ("ret_data") of a password or QR login.
    static QJsonObject loginPayload(const ReferenceService &service, const ServiceAccount &account,
                                    const QString &sessionId, bool wechat);
};
