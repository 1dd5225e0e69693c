// The navigation hub: keeps the windows and the long-lived screens, made once and reused
// across logins; each login gets a new main window controller.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <QObject>
#include <QPointer>

#include <memory>

class KRLoginWindowController;
class KRMainBackViewController;
class KRMainLeftViewController;
class KRMainRightViewController;
class KRMainSplitViewController;
class KRMainWindowController;
class TrayIcon;

class KRPublicMethod : public QObject
{
    Q_OBJECT
public:
    // The shared hub, created on first use with the split view, the main back view, the main
    // menu and the login window.
    static KRPublicMethod &share();
    ~KRPublicMethod() override;

    KRMainWindowController *mainWindow() const;
    // Replaces the main window controller; the previous one is ordered out and deleted.
    void setMainWindow(std::unique_ptr<KRMainWindowController> controller);
    KRMainSplitViewController *splitViewController() const;
    KRMainBackViewController *mainBackViewController() const;
    KRMainLeftViewController *mainLeftVC() const;
    KRLoginWindowController *loginWindow() const;
    KRMainRightViewController *mainRightVC() const;
    ViewController *changeIPLeftVC() const;
    ViewController *changeIPRightVC() const;
    ViewController *shopLeftVC() const;
    ViewController *shopRightVC() const;
    ViewController *homePageLeftVC() const;
    ViewController *homePageRightVC() const;

    // Each getter instantiates its controller from "Main" on first use and keeps it.
    KRMainLeftViewController *getMainLeftViewController();
    KRMainRightViewController *getMainRightViewController();
    ViewController *getChangeIPLeftVC();
    ViewController *getChangeIPRightVC();
    ViewController *getShopLeftVC();
    ViewController *getShopRightVC();
    ViewController *getHomePageLeftVC();
    ViewController *getHomePageRightVC();

    // Opens a new main window in front as key window and orders the login window out.
    void enterMainWindow();
    // Brings the login window to the front as key window.
    void showLoginWindow();

    // The tray icon, where the desktop has a tray (the application delegate makes it).
    TrayIcon *trayIcon() const;
    void setTrayIcon(TrayIcon *tray);
    // The next main window opens hidden in the tray (a start with --minimized).
    void setEnterHidden(bool hidden) { m_enterHidden = hidden; }

Q_SIGNALS:
    // A login opened the main window; its screens (the connection pane) exist now.
    void mainWindowEntered();

private:
    KRPublicMethod();
    // Deletes the screens while the application still exists.
    void releaseScreens();
    ViewController *lazy(QPointer<ViewController> &field, const char *identifier);

    std::unique_ptr<KRMainWindowController> m_mainWindow;
    QPointer<KRMainSplitViewController> m_splitViewController;
    QPointer<KRMainBackViewController> m_mainBackViewController;
    QPointer<KRMainLeftViewController> m_mainLeftVC;
    std::unique_ptr<KRLoginWindowController> m_loginWindow;
    QPointer<KRMainRightViewController> m_mainRightVC;
    QPointer<ViewController> m_changeIPLeftVC;
    QPointer<ViewController> m_changeIPRightVC;
    QPointer<ViewController> m_shopLeftVC;
    QPointer<ViewController> m_shopRightVC;
    QPointer<ViewController> m_homePageLeftVC;
    QPointer<ViewController> m_homePageRightVC;
    QPointer<TrayIcon> m_trayIcon;
    bool m_enterHidden = false;
};
