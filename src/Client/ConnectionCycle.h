// The logic of the connection screen: which line to connect to, the connect request (a chosen
// or a random line), what each tunnel status means for the display, the public address after
// a connection, and the automatic change of line on a cycle that keeps the address changing.
// The connecting itself is a TunnelChange (make before break where the backend can); this
// class decides when and to which line. The screen binds its views to the signals and values
// here and words them itself; the CLI drives the same object.
#pragma once

#include "Client/TunnelChange.h"
#include "Firewall/LeakProtection.h"
#include "Network/ServiceLine.h"
#include "VPN/PublicAddressLookup.h"
#include "VPN/VpnBackend.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class RotationPolicy;

class ConnectionCycle : public QObject
{
    Q_OBJECT
public:
    // What the screen shows; chosen only by the tunnel's status.
    enum class Display {
        Idle,       // no tunnel: the connect button
        Connecting, // the progress counter runs from 10 (percent)
        Connected,  // the public address, the disconnect button
    };
    Q_ENUM(Display)

    // The shortest cycle, whatever is stored.
    static constexpr int MinimumCycleSeconds = 10;
    // The remaining-time check after each connect request.
    static constexpr int RemainingTimeCheckMs = 500;
    static constexpr int ProgressTickMs = 100;
    // The public-address lookup is asked again this often while it still reports the address
    // seen before connecting (the new route may not carry the first request yet).
    static constexpr int LookupRetries = PublicAddressLookup::Retries;

    explicit ConnectionCycle(QObject *parent = nullptr);
    ~ConnectionCycle() override;

    // Follows the tunnel's status; starts from the idle display.
    void start();

    // The address to connect to: the chosen line, else none (a random line is asked for).
    std::optional<QString> currentConnectIP() const;
    // The connect request.
    void connectIP();
    // The one-click button: a user's disconnect of a connected tunnel, otherwise a connect
    // request.
    void connectVPN();
    // A connect request for a random line, whatever line is chosen.
    void connectRandomLine();
    // A user's disconnect: the tunnel goes down and stays down (nothing reconnects it), and
    // leak protection lets traffic out again.
    void disconnectTunnel();
    // The fixed-profile connect, without an account check.
    void connect();
    // A line chosen and confirmed: stored as the choice and connected to (a tunnel to another
    // line is taken down first). A line without address or city is ignored.
    void connectToLine(const ServiceLine &line);
    // A line only chosen: stored as the choice for the next connect.
    void chooseLine(const ServiceLine &line);
    // Handler of the manager's status change.
    void vpnStatusDidChanged();
    // Fetches the public address (after each connection).
    void setGetIP();
    void cycleAutoReconnect();
    // The cycle timer's change of line: the tunnel that is up moves to the next line (a tunnel
    // that is not up is left alone).
    void reConnect();
    // Ends the automatic change: the armed cycle timer (a change under way still ends).
    void stopCycle();
    // The first-appearance check: phoneBindingSuggested without time left and phone.
    void judgeCharge();
    // The remaining-time check after a connect request.
    void judgeShowAlert();
    // Fetches the service's page addresses into the service address store.
    void getUrl();
    // One tick of the progress counter.
    void process();

    // Overrides for a driver that is not the screen (the CLI): a line to use instead of the
    // stored choice (empty optional: the stored choice; empty text: a random line), and a
    // cycle length that switches the automatic reconnect on without touching the stored
    // preferences.
    void setLineOverride(const std::optional<QString> &ipNum);
    // What is known of a line (its name, its place) for when a connect goes to its address;
    // the line browser's choice is remembered this way too.
    void rememberLine(const ServiceLine &line);
    // The line of the last connect request: whatever is known of it; only ip_num when nothing.
    const ServiceLine &requestedLine() const { return m_requestedLine; }
    void setCycleOverride(const std::optional<int> &seconds);

    // The rotation's policy (none by default): with one, each change of the automatic cycle
    // takes its line from the policy's pool, lasts the policy's interval, and the address the
    // line brought is judged by the policy's repeat rule (a refused one is changed at once).
    // A line the user chooses, and a connect of the one-click button, do not go through it.
    void setRotationPolicy(RotationPolicy *policy);
    RotationPolicy *rotationPolicy() const;
    // Connects to the pool's next line as a change of the rotation (its first address, or
    // "rotate within this city"); a tunnel that is up moves to it. Needs a policy.
    void connectFromPool();
    // When the armed cycle ends (on the policy's clock, else the system's); invalid while no
    // change is armed.
    QDateTime nextChangeAt() const { return m_nextChangeAt; }

    // The cycle length in force (stored or overridden), at least MinimumCycleSeconds.
    int cycleSeconds() const;
    bool autoConnect() const;

    // While leak protection holds and no tunnel is up, nothing leaves the machine: after a
    // drop, a failed reconnect of the cycle, or a crash of an earlier run.
    bool trafficBlocked() const;
    LeakProtection &leakProtection() { return m_protection; }

    Display display() const { return m_display; }
    // A change of line is under way from a tunnel that was up (a rotation's, a line chosen
    // while connected): its teardown, if any, is not a drop.
    bool isReconnect() const
    {
        return m_changePending || (m_change.running() && !m_change.from().isEmpty());
    }
    // The server the tunnel leads to (or is being connected to).
    QString tunnelServer() const { return m_configuredAddress; }
    int timerNum() const { return m_timerNum; }
    bool cycleTimerActive() const { return m_circleTime.isActive(); }
    int cycleTimerInterval() const { return m_circleTime.interval(); }

    // The city of the chosen line; empty while none is chosen.
    QString chosenLineName() const { return m_chosenLineName; }
    // The progress counter while connecting, in percent (10 to 99).
    int progress() const { return m_progress; }
    QString currentIp() const { return m_ip; }
    QString currentProvince() const { return m_province; }
    QString currentCity() const { return m_city; }

Q_SIGNALS:
    void displayChanged(ConnectionCycle::Display display);
    void progressChanged(int percent);
    void chosenLineNameChanged(const QString &name);
    // The public address after a connection and where it is.
    void publicAddressChanged(const QString &ip, const QString &province, const QString &city);
    void publicAddressFailed(const QString &description);
    // Connecting began (the screen's old-system rule hangs off this).
    void connectingEntered();
    // A connect request went out: with a line (address) or for a random one (empty).
    void connectRequested(const QString &address);
    // The line a connect request goes to is known (for a random line, once the service
    // named it): what the tunnel will lead to.
    void lineRequested(const ServiceLine &line);
    // The random line could not be had (refused, no answer, no line in the answer); why
    // in words for a log or a command line.
    void randomLineFailed(const QString &why);
    // The service's answers to the account check during a connect request.
    void notVip();
    void sessionExpired();
    void connectFailed(const QString &msg);
    // A reconnect of the cycle was refused; message is the service's (or the server's) own.
    void reconnectFailed(const QString &message);
    // The account check brought no usable answer (or the profile was not saved); nothing
    // starts.
    void accountCheckFailed(const QString &why);
    // A connect or change ended without the tunnel it asked for: the backend would not start
    // it, or its negotiation ended without one (negotiated). Said after leak protection let
    // go of what that connect put up.
    void tunnelNotUp(const QString &why, bool negotiated);
    // The traffic moved to server's tunnel while the one before still carried it (a change
    // made before the old tunnel went); the public address follows.
    void tunnelSwitched(const QString &server);
    // No time left on the account: the screen shows the bind-phone offer or the prompt.
    void remainingTimePromptDue(bool offerPhoneBinding);
    // At first appearance, no time left and no phone bound: binding one brings free time.
    void phoneBindingSuggested();
    // The cycle timer fired and a reconnect began.
    void reconnecting();
    // A change of the cycle is armed for at (invalid: none is armed any more).
    void nextChangeScheduled(const QDateTime &at);
    // The rotation's pool gave no line for a change (it is empty, the service refused or did
    // not answer): why in words for a log or a command line. The tunnel stays down.
    void poolFailed(const QString &why);
    // The user took the tunnel down (or asked to while it was coming up).
    void disconnectRequested();
    // A connected tunnel went down while the user wanted it up: nobody here stopped it.
    void droppedUnexpectedly();
    // Traffic outside the tunnel began or stopped being blocked (trafficBlocked()).
    void trafficBlockedChanged(bool blocked);
    // Leak protection could not be put up: the connect was not started (why in detail, for a
    // log or a command line).
    void leakProtectionFailed(LeakProtection::Failure failure, const QString &detail);

private:
    void connectingState();
    void connectedState();
    void disConnectState();
    void setDisplay(Display display);
    void settingConnectingName();
    void setChosenLineName(const QString &name);
    void setProgress(int percent);
    // cyclic: the change the cycle timer asked for, whose failure is shown (the message, and
    // the idle display when no tunnel is left).
    void requestConnect(bool cyclic, bool randomLine = false);
    // A change of the tunnel to address (fixed: the fixed profile's server).
    void configure(const QString &address, bool cyclic, bool fixed = false);
    void changeFinished(const TunnelChange::Result &result);
    // The line of a connect request to address, as far as it is known; lineRequested().
    void requestLine(const ServiceLine &line);
    void updateTrafficBlocked();
    void reconnectNotStarted();
    void showIdle();
    // A change of the rotation: a new one (its tries counted from none), or the next line
    // after the policy refused the address of the last.
    void changeLine(bool newChange);
    void requestFromPool(bool cyclic);
    void setNextChange(const QDateTime &at);
    void addressFound(const QString &ip, const QString &province, const QString &city);

    Display m_display = Display::Idle;
    int m_timerNum = 10;
    QTimer m_circleTime;
    QTimer m_timer;
    std::optional<QString> m_chosenConnectIP;
    ServiceLine m_knownLine;     // the line last remembered, with its details
    ServiceLine m_requestedLine; // the line of the last connect request
    // The address the profile was last written for (the line a tunnel that is up leads to).
    QString m_configuredAddress;
    QString m_chosenLineName;
    int m_progress = 10;
    QString m_ip;
    QString m_province;
    QString m_city;
    PublicAddressLookup m_lookup;
    std::optional<QString> m_lineOverride;
    std::optional<int> m_cycleOverride;
    bool m_started = false;
    LeakProtection m_protection;
    TunnelChange m_change;
    bool m_changeCyclic = false; // the change under way is the cycle timer's
    // A change of line was asked for while a tunnel was up; its line is still being chosen.
    bool m_changePending = false;
    // A tunnel came up under the protection held now (or an earlier run left it up): from
    // then on only the user's disconnect takes it away.
    bool m_protectionHeld = false;
    bool m_trafficBlocked = false;
    QPointer<RotationPolicy> m_policy;
    bool m_changing = false; // the tunnel coming up is a change the policy judges
    QDateTime m_nextChangeAt;
};
