#include "UI/Shell/MainWindow.h"

#include "Platform/QSNotification.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/DesktopApplication.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"

STORYBOARD_SCREEN("Main", MainWindow)

MainWindow::MainWindow(QObject *parent) : WindowController(parent) {}

void MainWindow::windowDidLoad()
{
    FramelessWindow *w = window();
    w->setWindowTitle(QStringLiteral("OrvaneIP"));
    w->setObjectName(QStringLiteral("mainWindow"));
    // The window opens with the right pane as the last state left it.
    // With the right pane the window grows from its smallest size; the menu alone is fixed.
    const CentralWidget *central = WindowManager::instance().centralWidget();
    const bool right = !central || central->mainPanesShown();
    w->setContentSize(right ? withPanesSize() : menuOnlySize(), right);
    setContent(WindowManager::instance().centralWidget());
    // Into the tray where there is one; otherwise closing asks to log out.
    connect(w, &FramelessWindow::closeRequested, this,
            &DesktopApplication::mainWindowCloseRequested);
    QSNotification::post(NotificationNames::ChoseLeftView, 0);
}
