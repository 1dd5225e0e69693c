// Runs the application's IKEv2 profile through NetworkManager: the profile is a connection of
// the strongSwan plugin ("Orvane代理" or "Quessa代理"), written, started and stopped over
// D-Bus; its secrets stay in the VPN secret store and reach NetworkManager only through our
// secret agent, at the moment the tunnel starts.
#pragma once

#include "VPN/NetworkManagerSecretAgent.h"
#include "VPN/NetworkManagerTypes.h"
#include "VPN/VpnBackend.h"
#include "VPN/VpnSecretResolver.h"

#include <QDBusConnection>
#include <QString>
#include <QTimer>

#include <functional>

class NetworkManagerDBus;
class NetworkManagerTunnelWatch;

class NetworkManagerBackend : public VpnBackend
{
    Q_OBJECT
public:
    // On a connection of its own to the system bus, with the secrets of the VPN secret store.
    explicit NetworkManagerBackend(QObject *parent = nullptr);
    NetworkManagerBackend(const QDBusConnection &bus, VpnSecretResolver secrets,
                          QObject *parent = nullptr);
    ~NetworkManagerBackend() override;

    // Whether NetworkManager owns its name on the system bus.
    static bool isAvailable();

    QString name() const override;
    void load(LoadCompletion completion) override;
    void save(const VpnConfiguration &configuration, SaveCompletion completion) override;
    bool start(QString *error) override;
    void stop() override;
    // Finds the profile and a tunnel of it that NetworkManager has up, as a load does.
    void refresh(std::function<void()> done) override;
    Status status() const override { return m_status; }
    QString tunnelServer() const override;

    // The status the screens see for NetworkManager's view of a tunnel; previous is the status
    // before, which tells a first connect from a reconnect.
    static Status statusFor(NetworkManager::VpnState vpnState,
                            NetworkManager::ActiveState activeState, Status previous);
    // What the user should do after a tunnel ended for reason; empty when nothing is wrong.
    static QString adviceFor(NetworkManager::VpnStateReason reason);
    // Why a tunnel ended, from the reason of its active connection (which NetworkManager sends
    // first), the VPN's own reason after it (Unknown when none came) and the last VPN state it
    // reached. The strongSwan plugin reports a refused login without a reason, while connecting.
    static NetworkManager::VpnStateReason reasonFor(NetworkManager::VpnStateReason activeReason,
                                                    NetworkManager::VpnStateReason vpnReason,
                                                    NetworkManager::VpnState lastState);
    // How long the VPN's own state change may follow its active connection's end.
    static constexpr int EndRefinementMs = 300;

private:
    void setStatus(Status status);
    void updateStatus();
    void activate();
    void tunnelEnded(NetworkManager::VpnStateReason reason);
    // The tunnel is up in NetworkManager's eyes: watch the kernel for its address and routes.
    // With done, the tunnel was found up (not brought up by us): one that has neither its
    // routes nor its own link left is lost already; done runs once that first look is over.
    void watchTunnel(std::function<void()> done = {});
    // The tunnel lost its address or routes while NetworkManager still calls it up.
    void tunnelLost(std::function<void()> done = {});
    void problemFound(const QString &message);
    // Uses the profile at connectionPath (empty: none) as ours and follows its tunnel, if any.
    void adoptConnection(const QString &connectionPath, std::function<void()> done);
    void followActive(const QString &activePath, NetworkManager::VpnState vpnState,
                      NetworkManager::ActiveState activeState);
    void onVpnStateChanged(const QString &activePath, NetworkManager::VpnState state,
                           NetworkManager::VpnStateReason reason);
    void onActiveStateChanged(const QString &activePath, NetworkManager::ActiveState state,
                              NetworkManager::VpnStateReason reason);
    void onManagerAppeared();
    void onManagerVanished();
    void registerAgent();
    void provideSecrets(const QString &uuid, const QString &settingName,
                        NetworkManagerSecretAgent::SecretsDone done);
    void writeProfile(const VpnConfiguration &configuration, SaveCompletion completion);
    void deleteProfile(SaveCompletion completion);
    QString profileName() const;

    QString m_privateBus; // the name of our own bus connection, when we opened one
    NetworkManagerDBus *m_dbus = nullptr;
    NetworkManagerSecretAgent *m_agent = nullptr;
    NetworkManagerTunnelWatch *m_watch = nullptr;
    VpnSecretResolver m_secrets;
    QString m_uuid;
    QString m_user;

    VpnConfiguration m_configuration; // as last loaded or saved
    bool m_haveProfile = false;
    QString m_connectionPath;
    QString m_activePath;
    QString m_activeServer; // the server of the profile as it was activated
    NetworkManager::VpnState m_vpnState = NetworkManager::VpnState::Unknown;
    NetworkManager::ActiveState m_activeState = NetworkManager::ActiveState::Unknown;
    // The active connection ended with this reason; the VPN's own state change may refine it.
    NetworkManager::VpnStateReason m_activeEndReason = NetworkManager::VpnStateReason::Unknown;
    QTimer m_endRefinement;
    bool m_agentRegistered = false;
    QString m_agentError;
    QString m_secretProblem;      // why the last secret request went unanswered
    bool m_startWhenDown = false; // start again once the tunnel being torn down has ended
    bool m_stopWhenUp = false;    // stop as soon as the activation in flight has a path
    Status m_status = Invalid;
};
