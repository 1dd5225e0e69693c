#include "UI/Shell/LoginWindow.h"

#include "UI/Shell/DesktopApplication.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/ViewController.h"

STORYBOARD_SCREEN("Login", LoginWindow)

LoginWindow::LoginWindow(QObject *parent) : WindowController(parent) {}

void LoginWindow::windowDidLoad()
{
    FramelessWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setWindowIcon(Assets::icon(QStringLiteral("OrvaneIP")));
    w->setObjectName(QStringLiteral("loginWindow"));
    w->setContentSize(windowSize());
    auto *box = Storyboard::named(QStringLiteral("Login"))
                    .instantiateAs<ViewController>(QStringLiteral("LoginStack"));
    setContent(box);
    connect(w, &FramelessWindow::closeRequested, this, &LoginWindow::closeWindow);
}

void LoginWindow::closeWindow()
{
    DesktopApplication::quit();
}
