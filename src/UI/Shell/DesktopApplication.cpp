#include "UI/Shell/DesktopApplication.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "Platform/DesktopNotifications.h"
#include "Storage/AccountPassword.h"
#include "Storage/Settings.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/DesktopNotifier.h"
#include "UI/Shell/LoginWindow.h"
#include "UI/Shell/Logout.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TrayIcon.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Toast.h"
#include "VPN/VpnManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// The tray comes at the latest this long after the start.
constexpr int DesktopIntegrationLatestMs = 1000;

// Calls then once, after the first paint of the watched window has been drawn.
class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(QWidget *window, std::function<void()> then)
        : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: it runs once this paint is on the screen.
            QTimer::singleShot(0, watched, std::move(m_then));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

DesktopApplication::DesktopApplication(QObject *parent) : QObject(parent)
{
    WindowManager::instance().setConnectionSource([this] { return connection(); });
}

DesktopApplication::~DesktopApplication()
{
    if (WindowManager::instance().trayIcon() == m_tray.get())
        WindowManager::instance().setTrayIcon(nullptr);
    WindowManager::instance().setConnectionSource({});
}

void DesktopApplication::start()
{
    Toast::installAsUserNoticePresenter();
    connect(&AccountClient::shared(), &AccountClient::sessionExpired, this,
            &Logout::returnAfterSessionExpired);
    WindowManager &hub = WindowManager::instance();
    connect(&hub, &WindowManager::mainWindowEntered, this, &DesktopApplication::bindConnection,
            Qt::UniqueConnection);
    const bool inTray =
        (m_startMinimized || Settings::isOn(Settings::StartMinimized)) && TrayIcon::isAvailable();
    LoginWindow *login = hub.loginWindow();
    if (inTray || Settings::isOn(Settings::ConnectOnStart))
        logInOnStart();
    if (inTray) {
        startDesktopIntegration();
        // The window is made (and placed) but not shown; the tray brings it.
        hub.setEnterHidden(true);
        login->move(login->screen()->availableGeometry().center() - login->rect().center());
        return;
    }
    // The window first: the tray and the notifications (their D-Bus set-up) come once it is
    // drawn.
    QPointer<DesktopApplication> self(this);
    const auto integrate = [self] {
        if (self)
            self->startDesktopIntegration();
    };
    new FirstPaintWatcher(login, integrate);
    // Also where the window is never drawn (a screen that shows nothing).
    QTimer::singleShot(DesktopIntegrationLatestMs, this, integrate);
    login->showWindow();
    login->move(login->screen()->availableGeometry().center() - login->rect().center());
}

void DesktopApplication::startDesktopIntegration()
{
    if (m_tray)
        return;
    m_tray = std::make_unique<TrayIcon>();
    m_notifications = std::make_unique<DesktopNotifications>(QCoreApplication::applicationName());
    m_notifier = std::make_unique<DesktopNotifier>(m_notifications.get(), m_tray.get());
    connect(m_tray.get(), &TrayIcon::quitRequested, this, &DesktopApplication::quit);
    WindowManager::instance().setTrayIcon(m_tray.get());
    m_tray->show();
}

ConnectionManager *DesktopApplication::connection()
{
    if (!m_connection)
        m_connection = std::make_unique<ConnectionManager>();
    return m_connection.get();
}

TrayIcon *DesktopApplication::trayIcon()
{
    startDesktopIntegration();
    return m_tray.get();
}

DesktopNotifier *DesktopApplication::notifier()
{
    startDesktopIntegration();
    return m_notifier.get();
}

void DesktopApplication::bindConnection()
{
    // The screens exist before the connection starts, so that they show it from the first
    // change on (the connection page's prompts among them).
    WindowManager::instance().mainMenu();
    startDesktopIntegration(); // a login quicker than the first paint
    m_tray->bind(connection());
    m_notifier->bind(connection());
    connection()->start();
    if (!m_connectOnEntry)
        return;
    m_connectOnEntry = false;
    // A tunnel the last run left up is kept as it is.
    connection()->connectUnlessUp();
}

bool DesktopApplication::logInOnStart()
{
    // A QR login has no password to log in with again.
    const QString username = Settings::text(Settings::UserName);
    if (!Settings::isOn(Settings::RememberPassword) || LoginSession::share().isWeChatLogin() ||
        username.isEmpty())
        return false;
    QPointer<DesktopApplication> self(this);
    AccountPassword::read([self, username](const QString &password, const QString &) {
        if (!self || password.isEmpty())
            return;
        // The login page's own login forgets the chosen line; this one keeps it, so that
        // connecting on start can use the last line.
        AccountNotices::login(username, password, [self] {
            if (!self || WindowManager::instance().mainWindow())
                return;
            self->m_connectOnEntry = Settings::isOn(Settings::ConnectOnStart);
            WindowManager::instance().enterMainWindow();
        });
    });
    return true;
}

void DesktopApplication::quit()
{
    // Not quit(): Qt asks every window to close first, and ours answer a close by asking
    // the user (or ignore it), so the program would never end.
    QCoreApplication::exit(0);
}

void DesktopApplication::mainWindowCloseRequested()
{
    WindowManager &hub = WindowManager::instance();
    TrayIcon *tray = hub.trayIcon();
    MainWindow *main = hub.mainWindow();
    if (tray && main && TrayIcon::isAvailable() && Settings::isOn(Settings::CloseToTray)) {
        main->hide();
        if (!Settings::isOn(Settings::CloseToTrayNoticeShown)) {
            Settings::setValue(Settings::CloseToTrayNoticeShown, true);
            tray->showMessage(tr("OrvaneIP 仍在运行"),
                              QStringLiteral("窗口已收起到托盘，点击托盘图标可重新打开，"
                                             "在托盘菜单中选择“退出”可结束程序"));
        }
        return;
    }
    hub.centralWidget()->confirmLogout();
}

void DesktopApplication::showRequested()
{
    std::fprintf(stderr, "orvaneip: another start asked for the window\n");
    TrayIcon::showWindow();
}
