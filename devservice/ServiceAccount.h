// An account of the reference service: identity, bound phone, VIP state, time left, orders.
#pragma once

#include "devservice/ServiceOrder.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ServiceAccount
{
    qint64 id = 0;
    QString username;
    QString wechatName;      // the name a WeChat QR login reports and signs with
    QString phone;           // empty when none is bound
    QByteArray passwordSalt; // the account password is kept only as a PBKDF2 digest
    QByteArray passwordDigest;
    // A seed account's password until its digest is first needed: the digest costs
    // milliseconds, and a start-up should not pay them for accounts nobody logs into.
    QString seedPassword;
    // What an IKEv2 server holds for this account's EAP login: the lower-case MD5 of the
    // account password followed by the password suffix of the settings.
    QString profilePassword;
    QString accountToken; // an account token the login answer carries; clients ignore it
    bool vip = false;
    bool superVip = false;
    qint64 superVipUntil = 0; // Unix seconds; the super-VIP period ends then
    double totalHours = 0;    // time bought
    double lastHours = 0;     // time left ("last_time", unit "小时")
    bool paid = false;        // has bought a package ("is_pay")
    QList<ServiceOrder> orders;
    QList<qint64> checks; // Unix seconds of the account checks that allowed a tunnel

    bool hasRights(qint64 now) const { return superVip && superVipUntil > now && lastHours > 0; }
};
