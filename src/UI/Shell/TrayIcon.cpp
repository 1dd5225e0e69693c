/*
 * Mirrors one connection into a tray icon, its tooltip and its menu, and passes menu choices back
 * to that connection. The actions are created once; refresh then recomputes the tooltip, the
 * changing labels and the enabled flags from the connection and the stored settings. It runs at
 * construction, on binding, on the connection's signals and when the menu is about to open. With
 * no connection the state counts as disconnected, and only the window and quit entries stay
 * enabled. The window helpers are static and ask the window hub which window is current.
 */
#include "UI/Shell/TrayIcon.h"

#include "Client/ConnectionCycle.h"
#include "Client/ReconnectPolicy.h"
#include "Network/LoginSession.h"
#include "Storage/Settings.h"
#include "UI/Shell/LoginWindow.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/Assets.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {} // namespace

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()),
      m_tray(std::make_unique<QSystemTrayIcon>())
{
    // Has to come before refresh, which dereferences the actions created here.
    buildMenu();
    // The tray icon does not take ownership of the menu, so m_menu must outlive it.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as a context click, do not toggle the window; the context
                // menu opens by itself.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    toggleWindow();
            });
    refresh();
}

TrayIcon::~TrayIcon()
{
    // The icon goes before its menu.
    m_tray.reset();
}

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::buildMenu()
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    // Each acts on the connection once bound; unbound, the actions are disabled.
    auto act = [this](const char *name, void (ConnectionManager::*action)()) {
        QAction *item = m_menu->addAction(QString());
        item->setObjectName(QString::fromLatin1(name));
        // The pointer is read at click time, so a later bind needs no rewiring here, and a
        // destroyed connection reads as null.
        connect(item, &QAction::triggered, this, [this, action] {
            if (m_connection)
                (m_connection->*action)();
        });
        return item;
    };
    m_changeIp = act("trayChangeIp", &ConnectionManager::changeAddress);
    m_lastLine = act("trayLastLine", &ConnectionManager::connectLastLine);
    m_disconnect = act("trayDisconnect", &ConnectionManager::disconnectTunnel);
    m_disconnect->setText(tr("断开连接"));
    m_automatic = m_menu->addAction(QString());
    m_automatic->setObjectName(QStringLiteral("trayAutomaticChange"));
    m_automatic->setCheckable(true);
    // Unlike toggled, triggered fires only on a user's action, so setChecked in refresh does not
    // call back into the connection. The refresh afterwards sets the check mark from the stored
    // setting, whatever the click did to it.
    connect(m_automatic, &QAction::triggered, this, [this](bool on) {
        if (m_connection)
            m_connection->setAutomaticChange(on);
        refresh();
    });
    m_menu->addSeparator();
    m_showWindow = m_menu->addAction(tr("显示窗口"));
    m_showWindow->setObjectName(QStringLiteral("trayShowWindow"));
    connect(m_showWindow, &QAction::triggered, this, &TrayIcon::showWindow);
    m_quit = m_menu->addAction(tr("退出"));
    m_quit->setObjectName(QStringLiteral("trayQuit"));
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    // Settings changed on the screen show the next time the menu opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayIcon::refresh);
}

void TrayIcon::bind(ConnectionManager *connection)
{
    // Binding the same connection again would otherwise connect each signal twice.
    if (m_connection == connection)
        return;
    // Drops all signals from the old connection to this object, so that it can no longer trigger a
    // refresh. Passing null just unbinds.
    if (m_connection)
        m_connection->disconnect(this);
    m_connection = connection;
    if (connection) {
        connect(connection, &ConnectionManager::stateChanged, this, &TrayIcon::refresh);
        connect(connection, &ConnectionManager::publicAddressChanged, this, &TrayIcon::refresh);
        connect(connection, &ConnectionManager::lineNameChanged, this, &TrayIcon::refresh);
        connect(connection, &ConnectionManager::reconnectScheduled, this, &TrayIcon::refresh);
        connect(connection, &ConnectionManager::automaticChangeChanged, this, &TrayIcon::refresh);
    }
    refresh();
}

void TrayIcon::show()
{
    m_tray->show();
}

QString TrayIcon::assetOf(State state)
{
    switch (state) {
    case State::Disconnected:
        return QStringLiteral("tray-idle");
    case State::Connecting:
        return QStringLiteral("tray-connecting");
    case State::Connected:
        return QStringLiteral("tray-connected");
    case State::Reconnecting:
        return QStringLiteral("tray-reconnecting");
    case State::Blocked:
        return QStringLiteral("tray-blocked");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a state left out.
    return QString();
}

QString TrayIcon::stateText(State state)
{
    switch (state) {
    case State::Disconnected:
        return tr("暂未连接");
    case State::Connecting:
        return tr("连接中…");
    case State::Connected:
        return tr("连接成功");
    case State::Reconnecting:
        return tr("重新连接中…");
    case State::Blocked:
        return tr("已断开，防泄漏保护已拦截网络");
    }
    return QString();
}

QString TrayIcon::toolTip() const
{
    return m_tooltip;
}

void TrayIcon::refresh()
{
    const State state = m_connection ? m_connection->state() : State::Disconnected;
    const ReconnectPolicy *policy = m_connection ? m_connection->reconnectPolicy() : nullptr;
    QStringList lines{tr("OrvaneIP：") + stateText(state)};
    // Connected can only come from a bound connection, so the pointer needs no test of its own
    // here.
    if (state == State::Connected && !m_connection->publicAddress().isEmpty())
        lines << tr("当前IP：%1，归属地：%2 %3")
                     .arg(m_connection->publicAddress(), m_connection->province(),
                          m_connection->city());
    // Waiting for the network takes precedence over the countdown, and a countdown of zero adds no
    // line. attempt() is shown plus one: with attempt() at 0 and 5 seconds left, the line gives 5
    // seconds and attempt number 1.
    if (state == State::Reconnecting && policy) {
        if (policy->isWaitingForNetwork())
            lines << tr("等待网络恢复");
        else if (const int seconds = policy->secondsUntilAttempt())
            lines << tr("%1秒后重试（第%2次）").arg(seconds).arg(policy->attempt() + 1);
    }
    const QString line = m_connection ? m_connection->lineName() : QString();
    if (!line.isEmpty())
        lines << tr("线路：") + line;
    // A connected state with a known address and a line name gives three lines: state, address
    // with place, line.
    m_tooltip = lines.join(QLatin1Char('\n'));

    const bool bound = m_connection != nullptr;
    const QString lastLine = Settings::text(Settings::ChosenLineName);
    m_changeIp->setText(tr("一键换IP"));
    m_changeIp->setEnabled(bound);
    m_lastLine->setText(lastLine.isEmpty() ? tr("连接上次线路")
                                           : tr("连接上次线路（%1）").arg(lastLine));
    // Needs a stored line name. The entry stays available while reconnecting or blocked, but not
    // while a connection is up or being made.
    m_lastLine->setEnabled(bound && !lastLine.isEmpty() && state != State::Connected &&
                           state != State::Connecting);
    // Disabled when disconnected or blocked.
    m_disconnect->setEnabled(bound && (state == State::Connected || state == State::Connecting ||
                                       state == State::Reconnecting));
    // A bound connection supplies the interval it uses; before a login the stored setting stands
    // in.
    const int seconds =
        m_connection ? m_connection->cycleSeconds() : Settings::number(Settings::CycleSeconds);
    m_automatic->setText(tr("自动换IP（每%1秒）").arg(seconds));
    m_automatic->setChecked(Settings::isOn(Settings::AutoConnect));
    m_automatic->setEnabled(bound);

    // Only a change is handed on: each one is a round trip to the tray host.
    if (m_tray->toolTip() != m_tooltip)
        m_tray->setToolTip(m_tooltip);
    // m_state starts as Disconnected, so the null-icon test is what makes the first refresh set an
    // icon. That first stateChanged goes out inside the constructor, before a caller can connect
    // to it.
    if (state != m_state || m_tray->icon().isNull()) {
        m_state = state;
        m_tray->setIcon(Assets::icon(assetOf(state)));
        Q_EMIT stateChanged(state);
    }
}

QWidget *TrayIcon::window()
{
    WindowManager &hub = WindowManager::instance();
    MainWindow *main = hub.mainWindow();
    // Both are required: a main window may still exist without a session, and then the login
    // window is the one to show. loginWindow() creates its window on demand, so the result is not
    // null.
    if (main && LoginSession::share().session())
        return main;
    return hub.loginWindow();
}

void TrayIcon::showWindow()
{
    QWidget *w = window();
    // showNormal also restores a minimized window; raising and activating then bring it to the
    // front with focus.
    w->showNormal();
    w->raise();
    w->activateWindow();
}

void TrayIcon::toggleWindow()
{
    QWidget *w = window();
    // Qt still reports a minimized window as visible, so without the second test a click would
    // hide it instead of restoring it.
    if (w->isVisible() && !w->isMinimized())
        w->hide();
    else
        showWindow();
}

void TrayIcon::showMessage(const QString &title, const QString &body)
{
    m_tray->showMessage(title, body, m_tray->icon());
}
