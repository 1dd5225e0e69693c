#include "UI/Shell/KRLoginWindowController.h"

#include "UI/Toolkit/KRViewController.h"
#include "UI/Toolkit/KRWindow.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Shell/AppDelegate.h"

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

void KRLoginWindowController::closeWindow()
{
    AppDelegate::closeWindow();
}
