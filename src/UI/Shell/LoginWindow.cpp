#include "UI/Shell/LoginWindow.h"

#include "UI/Login/LoginStack.h"
#include "UI/Shell/DesktopApplication.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"

STORYBOARD_SCREEN("Login", LoginWindow)

LoginWindow::LoginWindow(QObject *parent) : WindowController(parent) {}

LoginWindow::~LoginWindow()
{
    delete content(); // the login stack goes with its window
}

void LoginWindow::windowDidLoad()
{
    FramelessWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setWindowIcon(Assets::icon(QStringLiteral("OrvaneIP")));
    w->setObjectName(QStringLiteral("loginWindow"));
    w->setContentSize(windowSize());
    setContent(new LoginStack(w)); // the window owns it
    connect(w, &FramelessWindow::closeRequested, this, &LoginWindow::closeWindow);
}

void LoginWindow::closeWindow()
{
    DesktopApplication::quit();
}
