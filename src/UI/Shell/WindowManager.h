// The navigation hub: keeps the windows and the long-lived screens, made once and reused
// across logins; each login gets a new main window controller.
#pragma once

#include "Client/ConnectionManager.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class LoginWindow;
class CentralWidget;
class MainMenu;
class PaneStack;
class MainWindow;
class TrayIcon;

class WindowManager : public QObject
{
    Q_OBJECT
public:
    // The shared hub, created on first use; each window and screen is made when first asked
    // for and kept.
    static WindowManager &instance();
    ~WindowManager() override;

    // The main window of the current login; none before the first.
    MainWindow *mainWindow() const;
    // Replaces the main window; the previous one is hidden and deleted.
    void setMainWindow(std::unique_ptr<MainWindow> window);
    LoginWindow *loginWindow();
    CentralWidget *centralWidget();
    MainMenu *mainMenu();
    PaneStack *paneStack();

    // The connection the screens show and drive. The desktop application owns it and makes
    // it when the first screen asks (its backend and helper are not needed before a login).
    using ConnectionSource = std::function<ConnectionManager *()>;
    ConnectionManager *connection() const
    {
        return m_connectionSource ? m_connectionSource() : nullptr;
    }
    void setConnectionSource(ConnectionSource source) { m_connectionSource = std::move(source); }

    // Opens a new main window in front as key window and orders the login window out.
    void enterMainWindow();
    // Brings the login window to the front as key window.
    void showLoginWindow();

    // The tray icon, where the desktop has a tray (the desktop application makes it).
    TrayIcon *trayIcon() const;
    void setTrayIcon(TrayIcon *tray);
    // The next main window opens hidden in the tray (a start with --minimized).
    void setEnterHidden(bool hidden) { m_enterHidden = hidden; }

Q_SIGNALS:
    // A login opened the main window; its screens (the connection pane) exist now.
    void mainWindowEntered();

private:
    WindowManager();
    // Deletes the screens while the application still exists.
    void releaseScreens();

    std::unique_ptr<MainWindow> m_mainWindow;
    QPointer<CentralWidget> m_centralWidget;
    QPointer<MainMenu> m_mainMenu;
    std::unique_ptr<LoginWindow> m_loginWindow;
    QPointer<PaneStack> m_paneStack;
    ConnectionSource m_connectionSource;
    QPointer<TrayIcon> m_trayIcon;
    bool m_enterHidden = false;
};
