#include "UI/Shell/AppDelegate.h"

#include "Client/AccountClient.h"
#include "UI/Shell/KRLoginWindowController.h"
#include "UI/Shell/KRLogout.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/KRWindow.h"
#include "UI/Toolkit/Toast.h"

#include <QCoreApplication>
#include <QScreen>

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationDidFinishLaunching()
{
    Toast::installAsUserNoticePresenter();
    connect(&AccountClient::shared(), &AccountClient::sessionExpired, this,
            &KRLogout::returnAfterSessionExpired);
    KRLoginWindowController *login = KRPublicMethod::share().loginWindow();
    login->showWindow();
    login->window()->move(login->window()->screen()->availableGeometry().center() -
                          login->window()->rect().center());
}

void AppDelegate::closeWindow()
{
    // Not quit(): Qt asks every window to close first, and ours answer a close by asking
    // the user (or ignore it), so the program would never end.
    QCoreApplication::exit(0);
}
