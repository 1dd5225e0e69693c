#include "UI/Shell/KRLogout.h"

#include "Network/KRBaseModel.h"
#include "Network/KRDataSource.h"
#include "Network/NetRequestTool.h"
#include "Network/ServiceEndpoints.h"
#include "Storage/KRSaver.h"
#include "VPN/VpnManager.h"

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
