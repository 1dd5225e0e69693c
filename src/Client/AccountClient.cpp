#include "Client/AccountClient.h"

#include "Client/ConnectionIntent.h"
#include "Client/ServiceRequest.h"
#include "Network/KRDataSource.h"
#include "Network/KRInitInfoModel.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceParameters.h"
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
    connect(&NetRequestTool::share(), &NetRequestTool::sessionExpired, this,
            &AccountClient::sessionExpired);
}

void AccountClient::fetchWebAddresses()
{
    ServiceRequest::send<KRInitInfoModel>(ServiceEndpoints::GetUrl, std::nullopt,
                                          {[](const KRInitInfoModel &answer) {
                                               ServiceAddressStore::helper().setUrlDataInfo(
                                                   answer.ret_data);
                                           },
                                           {},
                                           {},
                                           {}});
}

void AccountClient::qrCode(ServiceReply<WeChatQRModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::WeChatQr, std::nullopt, std::move(reply));
}

void AccountClient::qrScan(const QString &senceId, ServiceReply<KRLoginModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::WeChatScan, ServiceParameters::scanQr(senceId),
                         std::move(reply));
}

void AccountClient::clearSession(ServiceReply<KRBaseModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::ClearSession, ServiceParameters::clearSession(),
                         std::move(reply));
}

void AccountClient::endLogin(std::function<void()> done, int waitMs)
{
    VpnManager &manager = VpnManager::sharedManager();
    // The user ended the login: nothing may bring this tunnel back.
    ConnectionIntent::setWanted(false);
    manager.connection().stopVPNTunnel();
    KRDataSource::share().setSession(std::nullopt);
    // A process that has just started learns the tunnel's state first; then it is stopped
    // (again, harmlessly, where it was live) and followed until it is down.
    QPointer<QObject> watch = new QObject(this);
    auto finished = std::make_shared<bool>(false);
    auto report = [watch, finished, done = std::move(done)] {
        if (*finished)
            return;
        *finished = true;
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
        if (!watch || down()) {
            report();
            return;
        }
        connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, watch, [report, down] {
            if (down())
                report();
        });
        QTimer::singleShot(waitMs, watch, report);
        VpnManager::sharedManager().connection().stopVPNTunnel();
    });
}

void AccountClient::smsCode(const QString &phone, const QString &captcha,
                            ServiceReply<KRBaseModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::GetCodeNew, ServiceParameters::smsCode(phone, captcha),
                         std::move(reply));
}

void AccountClient::setPhone(const QString &phone, const QString &smsCode,
                             ServiceReply<KRBaseModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::SetPhone, ServiceParameters::setPhone(phone, smsCode),
                         std::move(reply));
}

void AccountClient::useDetail(ServiceReply<KRHomePageModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::UseDetail, std::nullopt, std::move(reply));
}

void AccountClient::lastOrder(ServiceReply<KRLastPackageModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::LastOrder, std::nullopt, std::move(reply));
}

void AccountClient::orderList(bool thisMonth, ServiceReply<KROrderInfoModel> reply)
{
    ServiceRequest::send(ServiceEndpoints::OrderList, ServiceParameters::orderList(thisMonth),
                         std::move(reply));
}
