#include "UI/Shell/WindowManager.h"

#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/LoginWindow.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainSplitWidget.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Shell/TrayIcon.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"

#include <QCoreApplication>

namespace {
Storyboard &mainBoard()
{
    return Storyboard::named(QStringLiteral("Main"));
}
} // namespace

WindowManager &WindowManager::instance()
{
    // Lives for the whole run; its screens are deleted when the application quits.
    static WindowManager *hub = new WindowManager;
    return *hub;
}

WindowManager::WindowManager()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowManager::releaseScreens);
    m_mainSplit = mainBoard().instantiateAs<MainSplitWidget>(QStringLiteral("MainSplitWidget"));
    m_centralWidget = mainBoard().instantiateAs<CentralWidget>(QStringLiteral("CentralWidget"));
    m_mainMenu = mainBoard().instantiateAs<MainMenu>(QStringLiteral("MainMenu"));
    m_loginWindow.reset(Storyboard::named(QStringLiteral("Login"))
                            .instantiateAs<LoginWindow>(QStringLiteral("LoginWindow")));
}

MainWindow *WindowManager::mainWindow() const
{
    return m_mainWindow.get();
}

MainSplitWidget *WindowManager::mainSplit() const
{
    return m_mainSplit;
}

CentralWidget *WindowManager::centralWidget() const
{
    return m_centralWidget;
}

LoginWindow *WindowManager::loginWindow() const
{
    return m_loginWindow.get();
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
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_paneStack, m_mainMenu, m_centralWidget, m_mainSplit}) {
        if (w && !w->parentWidget())
            delete w;
    }
}

void WindowManager::setMainWindow(std::unique_ptr<MainWindow> controller)
{
    if (m_mainWindow) {
        m_mainWindow->orderOut();
        m_mainWindow.release()->deleteLater();
    }
    m_mainWindow = std::move(controller);
}

MainMenu *WindowManager::mainMenu()
{
    if (!m_mainMenu)
        m_mainMenu = mainBoard().instantiateAs<MainMenu>(QStringLiteral("MainMenu"));
    return m_mainMenu;
}

PaneStack *WindowManager::paneStack()
{
    if (!m_paneStack)
        m_paneStack = mainBoard().instantiateAs<PaneStack>(QStringLiteral("PaneStack"));
    return m_paneStack;
}

void WindowManager::enterMainWindow()
{
    std::unique_ptr<MainWindow> controller(
        mainBoard().instantiateAs<MainWindow>(QStringLiteral("MainWindow")));
    if (!controller)
        return;
    MainWindow *fresh = controller.get();
    QWidget *loginWindow = m_loginWindow && m_loginWindow->isWindowLoaded()
                               ? static_cast<QWidget *>(m_loginWindow->window())
                               : nullptr;
    setMainWindow(std::move(controller));
    FramelessWindow *window = fresh->window();
    if (loginWindow && loginWindow->isVisible())
        window->move(loginWindow->geometry().center() - window->rect().center());
    if (m_enterHidden)
        m_enterHidden = false;
    else
        fresh->showWindow();
    if (m_loginWindow)
        m_loginWindow->orderOut();
    Q_EMIT mainWindowEntered();
}

void WindowManager::showLoginWindow()
{
    if (m_loginWindow)
        m_loginWindow->showWindow();
}

TrayIcon *WindowManager::trayIcon() const
{
    return m_trayIcon;
}

void WindowManager::setTrayIcon(TrayIcon *tray)
{
    m_trayIcon = tray;
}
