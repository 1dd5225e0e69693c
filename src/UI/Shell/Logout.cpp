#include "UI/Shell/Logout.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "Network/ReplyEnvelope.h"
#include "Platform/QSNotification.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/ModalSession.h"

#include <QCoreApplication>

void Logout::clearSession(std::function<void()> done)
{
    if (!LoginSession::share().session()) {
        done();
        return;
    }
    // A refused or failed call leaves the user logged in, silently.
    AccountClient::shared().clearSession(
        {[done = std::move(done)](const ReplyEnvelope &) { done(); }, {}, {}, {}});
}

void Logout::returnAfterSessionExpired()
{
    // Several answers in flight may each report the expiry; the first one acts.
    if (!LoginSession::share().isLoggedIn())
        return;
    if (ModalSession::isRunning())
        ModalSession::stopModal();
    WindowManager &hub = WindowManager::instance();
    hub.showLoginWindow();
    AccountClient::shared().endLogin();
    if (MainWindow *main = hub.mainWindow())
        main->hide();
    QSNotification::post(NotificationNames::LoginShowHubMsg,
                         QCoreApplication::translate("Logout", "登录已过期，请重新登录"));
}
