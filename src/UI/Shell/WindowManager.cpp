/*
 * Makes windows and screens on first request, hands out the same ones afterwards, and swaps in a
 * new main window at each login. The hub owns the two windows outright, while the screens are
 * tracked by guarded pointers that turn null when a parent deletes them. Entering the main window
 * builds and installs it, places it, shows it unless told otherwise, hides the login window and
 * only then emits the signal.
 */
#include "UI/Shell/WindowManager.h"

#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/LoginWindow.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Shell/TrayIcon.h"
#include "UI/Toolkit/FramelessWindow.h"

#include <QCoreApplication>

WindowManager &WindowManager::instance()
{
    // Lives for the whole run; its screens are deleted when the application quits.
    static WindowManager *hub = new WindowManager;
    return *hub;
}

WindowManager::WindowManager()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowManager::releaseScreens);
}

MainWindow *WindowManager::mainWindow() const
{
    return m_mainWindow.get();
}

LoginWindow *WindowManager::loginWindow()
{
    if (!m_loginWindow)
        m_loginWindow = std::make_unique<LoginWindow>();
    return m_loginWindow.get();
}

CentralWidget *WindowManager::centralWidget()
{
    if (!m_centralWidget)
        m_centralWidget = new CentralWidget; // deleted with the screens
    return m_centralWidget;
}

WindowManager::~WindowManager()
{
    releaseScreens();
}

void WindowManager::releaseScreens()
{
    m_mainWindow.reset();
    m_loginWindow.reset();
    // Parentless screens are ours; those shown in a box belong to that box's window.
    for (QWidget *w : std::initializer_list<QWidget *>{m_paneStack, m_mainMenu, m_centralWidget}) {
        // The list holds plain pointers, so the central widget comes last: deleting it also
        // deletes a menu or pane stack inside it, and those have been tested by then.
        if (w && !w->parentWidget())
            delete w;
    }
}

void WindowManager::setMainWindow(std::unique_ptr<MainWindow> window)
{
    if (m_mainWindow) {
        m_mainWindow->hide();
        // Deletion waits for the event loop, so a handler of the old window still on the stack can
        // finish.
        m_mainWindow.release()->deleteLater();
    }
    m_mainWindow = std::move(window);
}

MainMenu *WindowManager::mainMenu()
{
    if (!m_mainMenu)
        m_mainMenu = new MainMenu; // shown in the central widget, deleted with it
    return m_mainMenu;
}

PaneStack *WindowManager::paneStack()
{
    if (!m_paneStack)
        m_paneStack = new PaneStack;
    return m_paneStack;
}

void WindowManager::enterMainWindow()
{
    auto window = std::make_unique<MainWindow>();
    MainWindow *fresh = window.get();
    QWidget *login = m_loginWindow ? static_cast<QWidget *>(m_loginWindow.get()) : nullptr;
    setMainWindow(std::move(window));
    // Centres the new window on the login window: with a login centre of (960, 540) and a 951 x
    // 593 window, whose own centre is (475, 296), the corner goes to (485, 244).
    if (login && login->isVisible())
        fresh->move(login->geometry().center() - fresh->rect().center());
    // The flag works once; the next login shows its window again.
    if (m_enterHidden)
        m_enterHidden = false;
    else
        fresh->showWindow();
    if (m_loginWindow)
        m_loginWindow->hide();
    Q_EMIT mainWindowEntered();
}

void WindowManager::showLoginWindow()
{
    loginWindow()->showWindow();
}

TrayIcon *WindowManager::trayIcon() const
{
    return m_trayIcon;
}

void WindowManager::setTrayIcon(TrayIcon *tray)
{
    m_trayIcon = tray;
}
