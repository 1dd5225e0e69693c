/*
 * Pairs service endpoints with their parameters and hands the answers to the caller's handlers.
 * Two operations also act on their answer here: fetchWebAddresses stores the addresses, and
 * setPhone wraps the caller's success handler. endLogin makes no request of its own but drops the
 * session and the tunnel locally, so clearSession, which needs the session, has to be sent before
 * it.
 */
#include "Client/AccountClient.h"

#include "Client/ConnectionIntent.h"
#include "Client/ServiceRequest.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceParameters.h"
#include "Network/WebAddressesReply.h"
#include "Storage/Settings.h"
#include "VPN/VpnManager.h"

#include <QPointer>
#include <QTimer>

#include <memory>

AccountClient &AccountClient::shared()
{
    static AccountClient instance;
    return instance;
}

AccountClient::AccountClient()
{
    // Connected on the first call of shared(); an expiry signalled before that is not passed on.
    connect(&ApiTransport::share(), &ApiTransport::sessionExpired, this,
            &AccountClient::sessionExpired);
}

void AccountClient::fetchWebAddresses()
{
    // The reply type is named because the braced handlers give the template nothing to deduce it
    // from.
    ServiceRequest::send<WebAddressesReply>(ServiceEndpoints::GetUrl, std::nullopt,
                                            {[](const WebAddressesReply &answer) {
                                                 ServiceAddressStore::helper().setWebAddresses(
                                                     answer.ret_data);
                                             },
                                             {},
                                             {},
                                             {}});
}

void AccountClient::qrCode(ReplyHandlers<WeChatLoginCodeReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::WeChatQr, std::nullopt, std::move(reply));
}

void AccountClient::qrScan(const QString &senceId, ReplyHandlers<LoginReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::WeChatScan, ServiceParameters::scanQr(senceId),
                         std::move(reply));
}

void AccountClient::clearSession(ReplyHandlers<ReplyEnvelope> reply)
{
    ServiceRequest::send(ServiceEndpoints::ClearSession, ServiceParameters::clearSession(),
                         std::move(reply));
}

void AccountClient::endLogin(std::function<void()> done, int waitMs)
{
    VpnManager &manager = VpnManager::sharedManager();
    // The user ended the login: nothing may bring this tunnel back.
    ConnectionIntent::setWanted(false);
    // ConnectionCycle reads a disconnect while the tunnel is still wanted as a drop, so the intent
    // is cleared before this stop.
    manager.connection().stop();
    LoginSession::share().setSession(std::nullopt);
    // A process that has just started learns the tunnel's state first; then it is stopped
    // (again, harmlessly, where it was live) and followed until it is down.
    QPointer<QObject> watch = new QObject(this);
    // The callbacks below hold copies of report; sharing the flag lets done run once whichever of
    // them comes first.
    auto finished = std::make_shared<bool>(false);
    auto report = [watch, finished, done = std::move(done)] {
        if (*finished)
            return;
        *finished = true;
        // Deleting watch also ends the status connection and the timer that use it as context. The
        // deletion is deferred, so another status change may still arrive, and the flag above
        // absorbs it.
        if (watch)
            watch->deleteLater();
        if (done)
            done();
    };
    auto down = [] {
        const auto status = VpnManager::sharedManager().connection().status();
        return status == VpnBackend::Disconnected || status == VpnBackend::Invalid;
    };
    manager.refreshStatus([watch, report, down, waitMs] {
        // Already down, or watch is gone with this object: done still runs, and nothing is left to
        // follow.
        if (!watch || down()) {
            report();
            return;
        }
        // Connected before the stop below, so that a status change made during stop() is not
        // missed.
        connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, watch, [report, down] {
            if (down())
                report();
        });
        // The wait counts from the refreshed status, not from the call of endLogin.
        QTimer::singleShot(waitMs, watch, report);
        VpnManager::sharedManager().connection().stop();
    });
}

void AccountClient::smsCode(const QString &phone, const QString &captcha,
                            ReplyHandlers<ReplyEnvelope> reply)
{
    ServiceRequest::send(ServiceEndpoints::GetCodeNew, ServiceParameters::smsCode(phone, captcha),
                         std::move(reply));
}

void AccountClient::setPhone(const QString &phone, const QString &smsCode,
                             ReplyHandlers<ReplyEnvelope> reply)
{
    // The caller's handler is moved into the wrapper before the wrapper takes its place; phone is
    // captured by value because the answer comes after this call's reference may be gone.
    reply.success = [this, phone, success = std::move(reply.success)](const ReplyEnvelope &r) {
        Settings::setValue(Settings::Phone, phone);
        Q_EMIT phoneBound(phone);
        if (success)
            success(r);
    };
    ServiceRequest::send(ServiceEndpoints::SetPhone, ServiceParameters::setPhone(phone, smsCode),
                         std::move(reply));
}

void AccountClient::useDetail(ReplyHandlers<UsageSummaryReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::UseDetail, std::nullopt, std::move(reply));
}

void AccountClient::lastOrder(ReplyHandlers<LastOrderReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::LastOrder, std::nullopt, std::move(reply));
}

void AccountClient::orderList(bool thisMonth, ReplyHandlers<OrderListReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::OrderList, ServiceParameters::orderList(thisMonth),
                         std::move(reply));
}
