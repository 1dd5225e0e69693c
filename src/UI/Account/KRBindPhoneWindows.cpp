#include "UI/Account/KRBindPhoneWindows.h"

#include "UI/Connection/KRPromptContent.h"
#include "UI/Shell/KRMainWindowController.h"
#include "UI/Shell/KRPromptWindow.h"
#include "UI/Shell/KRPublicMethod.h"

#include <QTimer>

void KRBindPhoneWindows::showWindow(const QString &identifier)
{
    KRMainWindowController *main = KRPublicMethod::share().mainWindow();
    if (!main || !main->isWindowLoaded())
        return;
    KRPromptWindow::runModal(identifier, main->window());
}

void KRBindPhoneWindows::showWindowLater(const QString &identifier)
{
    // The prompt that asks for this is deleted once it closes; the hub lives for the run.
    QTimer::singleShot(FollowUpDelayMs, &KRPublicMethod::share(),
                       [identifier] { showWindow(identifier); });
}

void KRBindPhoneWindows::closeWindow()
{
    KRPromptContent::close();
}
