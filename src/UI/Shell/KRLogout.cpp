#include "UI/Shell/KRLogout.h"

#include "Network/KRBaseModel.h"
#include "Network/KRDataSource.h"
#include "Network/NetRequestTool.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/QSNotification.h"
#include "Storage/KRSaver.h"
#include "UI/Shell/KRMainWindowController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/ModalSession.h"
#include "VPN/VpnManager.h"

#include <QCoreApplication>
#include <QJsonObject>

void KRLogout::clearSession(std::function<void()> done)
{
    const auto &session = KRDataSource::share().session();
    if (!session) {
        done();
        return;
    }
    const KRSaver &saver = KRSaver::share();
    const QString username = saver.getFileStringWithKeyWord(
        saver.isWeChatLogin() ? QStringLiteral("wechatname") : QStringLiteral("username"));
    const QJsonObject params{{QStringLiteral("username"), username},
                             {QStringLiteral("session_id"), *session}};
    // A refused or failed call leaves the user logged in, silently.
    NetRequestTool::share().requestWithUrl<KRBaseModel>(
        ServiceEndpoints::url(ServiceEndpoints::ClearSession), params,
        [done = std::move(done)](const KRBaseModel &) { done(); }, {}, {});
}

void KRLogout::stopTunnel()
{
    VpnManager::sharedManager().connection().stopVPNTunnel();
}

void KRLogout::forgetSession()
{
    KRDataSource::share().setSession(std::nullopt);
}

void KRLogout::returnAfterSessionExpired()
{
    // Several answers in flight may each report the expiry; the first one acts.
    if (!KRDataSource::share().isLoggedIn())
        return;
    if (ModalSession::isRunning())
        ModalSession::stopModal();
    stopTunnel();
    KRPublicMethod &hub = KRPublicMethod::share();
    hub.showLoginWindow();
    forgetSession();
    if (KRMainWindowController *main = hub.mainWindow())
        main->orderOut();
    QSNotification::post(KRNotificationNames::LoginShowHubMsg,
                         QCoreApplication::translate("KRLogout", "登录已过期，请重新登录"));
}
