/*
 * Holds the one set of windows and screens that the shell shares, and switches from the login
 * window to the main window. The first share() builds the split, back, menu and login screens; the
 * others come from the storyboard when a get method first asks. enterMainWindow() swaps in a fresh
 * controller, places and shows its window, orders the login window out and then signals. Screens
 * are held by QPointer, as a window that shows one may delete it; releaseScreens() deletes those
 * still without a parent.
 */
#include "UI/Shell/KRPublicMethod.h"

#include "UI/Shell/KRLoginWindowController.h"
#include "UI/Shell/KRMainBackViewController.h"
#include "UI/Shell/KRMainLeftViewController.h"
#include "UI/Shell/KRMainRightViewController.h"
#include "UI/Shell/KRMainSplitViewController.h"
#include "UI/Shell/KRMainWindowController.h"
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

// The first call must come after the application object exists, as the constructor connects to
// qApp. A screen built by the constructor must not call share() itself, because the static is
// still being initialised then.
KRPublicMethod &KRPublicMethod::share()
{
    // Lives for the whole run; its screens are deleted when the application quits.
    static KRPublicMethod *hub = new KRPublicMethod;
    return *hub;
}

KRPublicMethod::KRPublicMethod()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &KRPublicMethod::releaseScreens);
    m_splitViewController = mainBoard().instantiateAs<KRMainSplitViewController>(
        QStringLiteral("KRMainSplitViewController"));
    m_mainBackViewController = mainBoard().instantiateAs<KRMainBackViewController>(
        QStringLiteral("KRMainBackViewController"));
    m_mainLeftVC = mainBoard().instantiateAs<KRMainLeftViewController>(
        QStringLiteral("KRMainLeftViewController"));
    m_loginWindow.reset(
        Storyboard::named(QStringLiteral("Login"))
            .instantiateAs<KRLoginWindowController>(QStringLiteral("KRLoginWindowController")));
}

KRMainWindowController *KRPublicMethod::mainWindow() const
{
    return m_mainWindow.get();
}

KRMainSplitViewController *KRPublicMethod::splitViewController() const
{
    return m_splitViewController;
}

KRMainBackViewController *KRPublicMethod::mainBackViewController() const
{
    return m_mainBackViewController;
}

KRMainLeftViewController *KRPublicMethod::mainLeftVC() const
{
    return m_mainLeftVC;
}

KRLoginWindowController *KRPublicMethod::loginWindow() const
{
    return m_loginWindow.get();
}

// Null until getMainRightViewController() has run; unlike the get methods, these plain accessors
// never create a screen.
KRMainRightViewController *KRPublicMethod::mainRightVC() const
{
    return m_mainRightVC;
}

ViewController *KRPublicMethod::changeIPLeftVC() const
{
    return m_changeIPLeftVC;
}

ViewController *KRPublicMethod::changeIPRightVC() const
{
    return m_changeIPRightVC;
}

ViewController *KRPublicMethod::shopLeftVC() const
{
    return m_shopLeftVC;
}

ViewController *KRPublicMethod::shopRightVC() const
{
    return m_shopRightVC;
}

ViewController *KRPublicMethod::homePageLeftVC() const
{
    return m_homePageLeftVC;
}

ViewController *KRPublicMethod::homePageRightVC() const
{
    return m_homePageRightVC;
}

KRPublicMethod::~KRPublicMethod()
{
    releaseScreens();
}

void KRPublicMethod::releaseScreens()
{
    // The controllers go first, so a screen destroyed along with them already reads as null in the
    // checks below.
    m_mainWindow.reset();
    m_loginWindow.reset();
    // Parentless screens are ours; those shown in a box belong to that box's window.
    for (QPointer<ViewController> *field :
         {&m_changeIPLeftVC, &m_changeIPRightVC, &m_shopLeftVC, &m_shopRightVC, &m_homePageLeftVC,
          &m_homePageRightVC}) {
        if (*field && !(*field)->parentWidget())
            delete field->data();
    }
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_mainRightVC, m_mainLeftVC, m_mainBackViewController, m_splitViewController}) {
        if (w && !w->parentWidget())
            delete w;
    }
}

void KRPublicMethod::setMainWindow(std::unique_ptr<KRMainWindowController> controller)
{
    // The old controller is released from the unique_ptr and deleted from the event loop, so a
    // call still running inside it can finish. Passing null just leaves no main window.
    if (m_mainWindow) {
        m_mainWindow->orderOut();
        m_mainWindow.release()->deleteLater();
    }
    m_mainWindow = std::move(controller);
}

KRMainLeftViewController *KRPublicMethod::getMainLeftViewController()
{
    if (!m_mainLeftVC)
        m_mainLeftVC = mainBoard().instantiateAs<KRMainLeftViewController>(
            QStringLiteral("KRMainLeftViewController"));
    return m_mainLeftVC;
}

KRMainRightViewController *KRPublicMethod::getMainRightViewController()
{
    if (!m_mainRightVC)
        m_mainRightVC = mainBoard().instantiateAs<KRMainRightViewController>(
            QStringLiteral("KRMainRightViewController"));
    return m_mainRightVC;
}

// Takes the field by reference so the new screen is remembered there. A field that went null
// because its screen was deleted is filled again on the next call.
ViewController *KRPublicMethod::lazy(QPointer<ViewController> &field, const char *identifier)
{
    if (!field)
        field = mainBoard().instantiateAs<ViewController>(QString::fromLatin1(identifier));
    return field;
}

ViewController *KRPublicMethod::getChangeIPLeftVC()
{
    return lazy(m_changeIPLeftVC, "KRChangeIPLeftViewController");
}

ViewController *KRPublicMethod::getChangeIPRightVC()
{
    return lazy(m_changeIPRightVC, "KRChangeIPRightViewController");
}

ViewController *KRPublicMethod::getShopLeftVC()
{
    return lazy(m_shopLeftVC, "KRLeftBuyViewController");
}

ViewController *KRPublicMethod::getShopRightVC()
{
    return lazy(m_shopRightVC, "KRBuyRightViewController");
}

ViewController *KRPublicMethod::getHomePageLeftVC()
{
    return lazy(m_homePageLeftVC, "KRLeftHomePageViewController");
}

ViewController *KRPublicMethod::getHomePageRightVC()
{
    return lazy(m_homePageRightVC, "KRHomePageRightViewController");
}

void KRPublicMethod::enterMainWindow()
{
    std::unique_ptr<KRMainWindowController> controller(
        mainBoard().instantiateAs<KRMainWindowController>(
            QStringLiteral("KRMainWindowController")));
    // Without a controller the windows stay as they are and the hidden-start flag is kept for the
    // next try.
    if (!controller)
        return;
    KRMainWindowController *fresh = controller.get();
    QWidget *loginWindow = m_loginWindow && m_loginWindow->isWindowLoaded()
                               ? static_cast<QWidget *>(m_loginWindow->window())
                               : nullptr;
    setMainWindow(std::move(controller));
    FramelessWindow *window = fresh->window();
    // Centres the new window on the login window: one at (500, 200) sized 340 by 540 has its
    // centre at (669, 469), and a 951 by 593 window with its own centre at (475, 296) moves to
    // (194, 173).
    if (loginWindow && loginWindow->isVisible())
        window->move(loginWindow->geometry().center() - window->rect().center());
    // The flag serves one opening only; the login window is ordered out either way.
    if (m_enterHidden)
        m_enterHidden = false;
    else
        fresh->showWindow();
    if (m_loginWindow)
        m_loginWindow->orderOut();
    Q_EMIT mainWindowEntered();
}

void KRPublicMethod::showLoginWindow()
{
    if (m_loginWindow)
        m_loginWindow->showWindow();
}

TrayIcon *KRPublicMethod::trayIcon() const
{
    return m_trayIcon;
}

// The hub does not own the tray icon; once it is deleted elsewhere, trayIcon() returns null.
void KRPublicMethod::setTrayIcon(TrayIcon *tray)
{
    m_trayIcon = tray;
}
