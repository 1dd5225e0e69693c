#include "UI/Shell/KRMainWindowController.h"

#include "Platform/QSNotification.h"
#include "Storage/KRSaver.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Shell/KRMainBackViewController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"

STORYBOARD_SCREEN("Main", KRMainWindowController)

KRMainWindowController::KRMainWindowController(QObject *parent) : WindowController(parent) {}

void KRMainWindowController::windowDidLoad()
{
    FramelessWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setObjectName(QStringLiteral("mainWindow"));
    // The window opens with the right pane as the last state left it.
    // With the right pane the window grows from its smallest size; the menu alone is fixed.
    const bool right = KRSaver::share().isShowRight();
    w->setContentSize(right ? shownRightSize() : hiddenRightSize(), right);
    setContentViewController(KRPublicMethod::share().mainBackViewController());
    // Into the tray where there is one; otherwise closing asks to log out.
    connect(w, &FramelessWindow::closeRequested, this, &AppDelegate::mainWindowCloseRequested);
    QSNotification::post(KRNotificationNames::ChoseLeftView, 0);
}
