#include "UI/Shell/KRMainWindowController.h"

#include "Platform/QSNotification.h"
#include "UI/Toolkit/KRWindow.h"
#include "UI/Toolkit/Storyboard.h"
#include "Storage/KRSaver.h"
#include "UI/Shell/KRMainBackViewController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPublicMethod.h"

KR_STORYBOARD_SCREEN("Main", KRMainWindowController)

KRMainWindowController::KRMainWindowController(QObject *parent) : KRWindowController(parent) {}

void KRMainWindowController::windowDidLoad()
{
    KRWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setObjectName(QStringLiteral("mainWindow"));
    // The window opens with the right pane as the last state left it.
    w->setContentSize(KRSaver::share().isShowRight() ? shownRightSize() : hiddenRightSize());
    setContentViewController(KRPublicMethod::share().mainBackViewController());
    connect(w, &KRWindow::closeRequested, KRPublicMethod::share().mainBackViewController(),
            &KRMainBackViewController::confirmLogout);
    QSNotification::post(KRNotificationNames::ChoseLeftView, 0);
}
