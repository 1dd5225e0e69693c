#include "UI/Shell/KRLogout.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "Network/ReplyEnvelope.h"
#include "Platform/QSNotification.h"
#include "UI/Shell/KRMainWindowController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/ModalSession.h"

#include <QCoreApplication>

void KRLogout::clearSession(std::function<void()> done)
{
    if (!LoginSession::share().session()) {
        done();
        return;
    }
    // A refused or failed call leaves the user logged in, silently.
    AccountClient::shared().clearSession(
        {[done = std::move(done)](const ReplyEnvelope &) { done(); }, {}, {}, {}});
}

void KRLogout::returnAfterSessionExpired()
{
    // Several answers in flight may each report the expiry; the first one acts.
    if (!LoginSession::share().isLoggedIn())
        return;
    if (ModalSession::isRunning())
        ModalSession::stopModal();
    KRPublicMethod &hub = KRPublicMethod::share();
    hub.showLoginWindow();
    AccountClient::shared().endLogin();
    if (KRMainWindowController *main = hub.mainWindow())
        main->orderOut();
    QSNotification::post(KRNotificationNames::LoginShowHubMsg,
                         QCoreApplication::translate("KRLogout", "登录已过期，请重新登录"));
}
