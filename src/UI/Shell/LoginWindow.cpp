/*
 * Builds the 340 by 540 login window around a LoginStack and routes its close request to quitting
 * the whole application.
 */
#include "UI/Shell/LoginWindow.h"

#include "UI/Login/LoginStack.h"
#include "UI/Shell/DesktopApplication.h"
#include "UI/Toolkit/Assets.h"

LoginWindow::LoginWindow(QWidget *parent) : FramelessWindow(parent)
{
    setWindowTitle(QStringLiteral("OrvaneIP"));
    setWindowIcon(Assets::icon(QStringLiteral("OrvaneIP")));
    setObjectName(QStringLiteral("loginWindow"));
    setContentSize(windowSize());
    setContent(new LoginStack(this));
    connect(this, &FramelessWindow::closeRequested, this, &LoginWindow::closeWindow);
}

void LoginWindow::showWindow()
{
    // show() alone does not lift a window already visible behind others, hence raise() and
    // activateWindow().
    show();
    raise();
    activateWindow();
}

void LoginWindow::closeWindow()
{
    DesktopApplication::quit();
}
