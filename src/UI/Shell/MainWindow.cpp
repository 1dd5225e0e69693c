#include "UI/Shell/MainWindow.h"

#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/DesktopApplication.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/WindowManager.h"

MainWindow::MainWindow(QWidget *parent) : FramelessWindow(parent)
{
    setWindowTitle(QStringLiteral("OrvaneIP"));
    setObjectName(QStringLiteral("mainWindow"));
    WindowManager &hub = WindowManager::instance();
    // The window opens with the right pane as the last state left it.
    // With the right pane the window grows from its smallest size; the menu alone is fixed.
    CentralWidget *central = hub.centralWidget();
    const bool right = central->mainPanesShown();
    setContentSize(right ? withPanesSize() : menuOnlySize(), right);
    setContent(central);
    // Into the tray where there is one; otherwise closing asks to log out.
    connect(this, &FramelessWindow::closeRequested, this,
            &DesktopApplication::mainWindowCloseRequested);
    // Each login starts on the change-IP section.
    hub.mainMenu()->selectSection(0);
}

MainWindow::~MainWindow()
{
    setContent(nullptr);
}

void MainWindow::showWindow()
{
    show();
    raise();
    activateWindow();
}
