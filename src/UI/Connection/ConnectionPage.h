// The connection page, the main menu's change-IP section: the one-click button, the chosen line's
// button, the status text and pictures, the turning radar and the percentage counter while
// connecting, and the public address once connected. It only draws: which line, when to connect and
// when to reconnect on the cycle are decided by the connection it shows (ConnectionManager).
#pragma once

#include "Client/ConnectionCycle.h"

#include <QWidget>

#include <QString>

class BorderWidget;
class ConnectionManager;
class ReconnectPolicy;
class RadarView;
class QLabel;
class QPushButton;

class ConnectionPage : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionPage(ConnectionManager *connection, QWidget *parent = nullptr);
    ~ConnectionPage() override;

    // Whether this run's first appearance already checked for time and phone; a password
    // login asks for the check again.
    static bool phoneBindingChecked() { return s_phoneBindingChecked; }
    static void setPhoneBindingChecked(bool checked) { s_phoneBindingChecked = checked; }

    QLabel *radarBackground = nullptr;
    RadarView *radarView = nullptr;
    QLabel *centerImage = nullptr;
    QLabel *loadPercentLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *addressLabel = nullptr;
    QLabel *statusImage = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *lineButton = nullptr;
    BorderWidget *connectButtonFrame = nullptr;

    // The connection this page shows, its cycle and what brings a lost tunnel back.
    ConnectionManager *connection() const { return m_connection; }
    ConnectionCycle *cycle() const;
    ReconnectPolicy *reconnectPolicy() const;

    // The one-click button: disconnects a connected tunnel (or ends reconnecting), otherwise
    // connects.
    void toggleConnection();
    // The line button: shows or hides the line picker.
    void toggleLinePicker();
    // Puts the chosen line's name (or "线路选择") on the line button.
    void showChosenLineName();

    // The three displays; the tunnel's status chooses them through the cycle.
    void showConnecting();
    void showConnected();
    void showDisconnected();
    void startRadarAnimation();
    void stopRadarAnimation();
    void enableConnectButton();
    void disableConnectButton();
    // The remaining-time prompt: the bind-phone offer, or the no-time-left prompt.
    void promptWhenNoTimeLeft(bool offerPhoneBinding);

    // The asset name an image view shows (empty when none), for pictures and checks.
    static QString assetOf(const QLabel *view);

protected:
    // The first showing of a run checks, a second later, whether to offer the phone binding.
    void showEvent(QShowEvent *event) override;

private:
    static inline bool s_phoneBindingChecked = false;
    void build();
    void buildViews();
    void showDisplay(ConnectionCycle::Display display);
    void showAsset(QLabel *view, const QString &name, const QSize &size);
    // While the policy brings the tunnel back: what it waits for, and the button to stop it.
    void showReconnecting();
    // The words of each state, the line button and the address line: the screen's own.
    static QString statusText(ConnectionCycle::Display display);
    static QString buttonTitle(ConnectionCycle::Display display);
    static QString lineTitle(const QString &chosenLine);
    // The progress counter as the label shows it ("42%").
    static QString progressText(int percent);
    static QString addressLine(const QString &ip, const QString &province, const QString &city);

    ConnectionManager *m_connection;
    ConnectionCycle *m_cycle;
    ReconnectPolicy *m_policy;
};
