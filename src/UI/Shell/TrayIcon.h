// The client in the desktop's tray: one icon per connection state, a tooltip with the state,
// the public address and the line, and a menu (one-click change, the last line, disconnect,
// the automatic change, the window, quit). The menu acts through the same connection as the
// screen; a click shows or hides the window.
#pragma once

#include "Client/ConnectionManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // The connection's state, one icon each.
    using State = ConnectionManager::State;

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons now (a StatusNotifier host or an XEmbed tray).
    static bool isAvailable();

    // Follows and drives the connection (once logged in).
    void bind(ConnectionManager *connection);
    bool isBound() const { return m_connection != nullptr; }
    void show();

    State state() const { return m_state; }
    QString toolTip() const;
    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *systemTrayIcon() const { return m_tray.get(); }
    // The asset each state draws ("tray-connected", ...).
    static QString assetOf(State state);
    // The words of the state in the tooltip.
    static QString stateText(State state);

    // The window the client shows: the main window once logged in, else the login window.
    static QWidget *window();
    static void showWindow();
    // A click on the icon: hides a window in front, shows it otherwise.
    static void toggleWindow();

    // A message next to the icon (where the desktop has no notification server).
    void showMessage(const QString &title, const QString &body);

Q_SIGNALS:
    void stateChanged(ConnectionManager::State state);
    // The menu's quit.
    void quitRequested();

private:
    void buildMenu();
    void refresh();

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<ConnectionManager> m_connection;
    State m_state = State::Disconnected;
    QString m_tooltip;
    QAction *m_changeIp = nullptr;
    QAction *m_lastLine = nullptr;
    QAction *m_disconnect = nullptr;
    QAction *m_automatic = nullptr;
    QAction *m_showWindow = nullptr;
    QAction *m_quit = nullptr;
};
