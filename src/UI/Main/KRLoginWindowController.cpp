/*
 * Dresses the login window once it is loaded: title, icon, size and the content view taken from
 * the "Login" storyboard. A close request from the window is passed on to AppDelegate.
 */
#include "UI/Main/KRLoginWindowController.h"

#include "Platform/Widgets/KRViewController.h"
#include "Platform/Widgets/KRWindow.h"
#include "Platform/Widgets/Storyboard.h"
#include "Tools/Assets.h"
#include "UI/Main/AppDelegate.h"

KR_STORYBOARD_SCREEN("Login", KRLoginWindowController)

KRLoginWindowController::KRLoginWindowController(QObject *parent) : KRWindowController(parent) {}

void KRLoginWindowController::windowDidLoad()
{
    KRWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setWindowIcon(Assets::icon(QStringLiteral("OrvaneIP")));
    w->setObjectName(QStringLiteral("loginWindow"));
    w->setContentSize(windowSize());
    auto *box = Storyboard::named(QStringLiteral("Login"))
                    .instantiateAs<KRViewController>(QStringLiteral("KRLoginBoxView"));
    setContentViewController(box);
    connect(w, &KRWindow::closeRequested, this, &KRLoginWindowController::closeWindow);
}

// What closing the login window means is decided in AppDelegate; the controller does not touch the
// window itself.
void KRLoginWindowController::closeWindow()
{
    AppDelegate::closeWindow();
}
