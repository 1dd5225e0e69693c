// The application's start and end: opens the login window first (or starts in the tray),
// puts the client in the tray with its notifications, and ends the program when the login
// window is closed or quit is chosen. A running tunnel is left up when the program ends.
#pragma once

#include "Client/ConnectionManager.h"

#include <QObject>

#include <memory>

class DesktopNotifications;
class DesktopNotifier;
class TrayIcon;

class DesktopApplication : public QObject
{
    Q_OBJECT
public:
    explicit DesktopApplication(QObject *parent = nullptr);
    ~DesktopApplication() override;

    // Start in the tray without a window (--minimized); honoured only where a tray shows.
    void setStartMinimized(bool minimized) { m_startMinimized = minimized; }

    // Shows the login window, the first window of the program; the tray icon and the desktop
    // notifications follow once it is drawn (at once when starting in the tray).
    void start();
    // Ends the program.
    static void quit();
    // The main window's close control: into the tray where there is one and the setting
    // says so (a one-time message tells the user), else the log-out question.
    static void mainWindowCloseRequested();
    // A later start of the client asked for its window.
    static void showRequested();

    // Both made now if the window has not been drawn yet.
    TrayIcon *trayIcon();
    DesktopNotifier *notifier();
    // The connection of this program, made on first use: the screens, the tray and the
    // notifications show it.
    ConnectionManager *connection();

private:
    // The tray icon and the desktop notifications, made once.
    void startDesktopIntegration();
    void bindConnection();
    // With the password remembered, logs in by itself when the client starts in the tray or
    // is to connect on start; true when it went ahead.
    bool logInOnStart();

    std::unique_ptr<ConnectionManager> m_connection;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<DesktopNotifier> m_notifier;
    bool m_startMinimized = false;
    // The start-up login happened: connect once the main window is there (when set so).
    bool m_connectOnEntry = false;
};
