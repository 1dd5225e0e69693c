// The account operations both front ends share: the service's web addresses, the QR login's
// code and poll, ending a login (the service's session and the account's tunnel), phone
// binding, and the account overview and records.
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/LastOrderReply.h"
#include "Network/LoginReply.h"
#include "Network/OrderListReply.h"
#include "Network/ReplyEnvelope.h"
#include "Network/UsageSummaryReply.h"
#include "Network/WeChatLoginCodeReply.h"

#include <QObject>
#include <QString>

#include <functional>

class AccountClient : public QObject
{
    Q_OBJECT
public:
    // How long endLogin waits for the tunnel to go down before it reports done anyway.
    static constexpr int TunnelStopWaitMs = 10000;

    // The shared instance, created on first use; main thread only.
    static AccountClient &shared();

    // Asks for the service's web addresses (agreement, web site) and keeps them for the run;
    // any failure keeps the defaults, silently.
    void fetchWebAddresses();

    // The QR login: a new code (picture address and scene id), and the poll of one scene.
    void qrCode(ReplyHandlers<WeChatLoginCodeReply> reply);
    void qrScan(const QString &senceId, ReplyHandlers<LoginReply> reply);

    // Tells the service the session ends; needs a session.
    void clearSession(ReplyHandlers<ReplyEnvelope> reply);
    // Ends the login here: forgets the session and takes the account's tunnel down. done runs
    // once the tunnel is down, or after waitMs when it does not go.
    void endLogin(std::function<void()> done = {}, int waitMs = TunnelStopWaitMs);

    // Phone binding: the SMS code for a number (the captcha text checked by the service),
    // then the binding with that code; a binding the service took is stored, and phoneBound()
    // is emitted, before the caller's success runs.
    void smsCode(const QString &phone, const QString &captcha, ReplyHandlers<ReplyEnvelope> reply);
    void setPhone(const QString &phone, const QString &smsCode, ReplyHandlers<ReplyEnvelope> reply);

    // The account overview (time used and left) and its newest package.
    void useDetail(ReplyHandlers<UsageSummaryReply> reply);
    void lastOrder(ReplyHandlers<LastOrderReply> reply);
    // The order records of this month, or the earlier ones.
    void orderList(bool thisMonth, ReplyHandlers<OrderListReply> reply);

signals:
    // The service no longer knows the session of a request (its "not logged in" answer).
    void sessionExpired();
    // The account is bound to phone now (stored with the account's data).
    void phoneBound(const QString &phone);

private:
    AccountClient();
};
