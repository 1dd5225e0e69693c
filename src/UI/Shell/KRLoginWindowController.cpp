/*
 * Sets up the login window around the KRLoginBoxView of the Login storyboard and passes its close
 * request on to the application delegate.
 */
#include "UI/Shell/KRLoginWindowController.h"

#include "UI/Shell/AppDelegate.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/ViewController.h"

STORYBOARD_SCREEN("Login", KRLoginWindowController)

KRLoginWindowController::KRLoginWindowController(QObject *parent) : WindowController(parent) {}

void KRLoginWindowController::windowDidLoad()
{
    FramelessWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setWindowIcon(Assets::icon(QStringLiteral("OrvaneIP")));
    w->setObjectName(QStringLiteral("loginWindow"));
    w->setContentSize(windowSize());
    auto *box = Storyboard::named(QStringLiteral("Login"))
                    .instantiateAs<ViewController>(QStringLiteral("KRLoginBoxView"));
    setContentViewController(box);
    connect(w, &FramelessWindow::closeRequested, this, &KRLoginWindowController::closeWindow);
}

// Closing here ends the program through the same call as the menu's quit entry; the main window's
// close request takes another route.
void KRLoginWindowController::closeWindow()
{
    AppDelegate::closeWindow();
}
