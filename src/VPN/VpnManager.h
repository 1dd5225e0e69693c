// The application's one VPN configuration and its tunnel: load and save of the preferences,
// the IKEv2 profile, and the connection. Every status change is signalled once
// (statusChanged); observers read the status from here.
#pragma once

#include "VPN/VpnBackend.h"
#include "VPN/VpnConfiguration.h"
#include "VPN/VpnConnection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class VpnManager : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QString &error)>;

    // The shared manager; its backend follows the [vpn] backend setting of this process.
    static VpnManager &sharedManager();

    explicit VpnManager(QObject *parent = nullptr);
    ~VpnManager() override;

    // Reads the saved preferences into this object; error is empty on success. On an error
    // the fields keep their values.
    void loadFromPreferences(Completion completion);
    // Persists the fields of this object; error is empty on success.
    void saveToPreferences(Completion completion);

    const std::optional<VpnProtocolIKEv2> &protocolConfiguration() const;
    void setProtocolConfiguration(const std::optional<VpnProtocolIKEv2> &protocol);
    QString localizedDescription() const;
    void setLocalizedDescription(const QString &description);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isOnDemandEnabled() const;
    void setOnDemandEnabled(bool enabled);
    // The whole preferences as they stand in this object.
    const VpnConfiguration &configuration() const { return m_configuration; }

    // Lets the backend learn the tunnel's current state; done runs once status() has it.
    void refreshStatus(std::function<void()> done);

    VpnConnection &connection() { return m_connection; }
    const VpnConnection &connection() const { return m_connection; }

    // The backend in use; nothing when none could be chosen (backendError() says why).
    VpnBackend *backend() const { return m_backend.get(); }
    QString backendError() const { return m_backendError; }
    // Replaces the backend (the demo, tests, a changed setting). Posts a status change when
    // the new backend's status differs from the old one's.
    void setBackend(std::unique_ptr<VpnBackend> backend, const QString &error = QString());

    // The backend of a [vpn] backend value: "strongswan", "networkmanager", "simulated" or
    // "auto". Nothing, with error set to an actionable text, when that backend cannot run.
    static std::unique_ptr<VpnBackend> createBackend(const QString &kind, QString *error);

    // Shows a message the user must act on (a refused start) and emits problem().
    void reportProblem(const QString &message);

Q_SIGNALS:
    void statusChanged(VpnBackend::Status status);
    // A message the user must see to get the tunnel working.
    void problem(const QString &message);
    // The traffic moved to the tunnel of the saved profile while the status stayed connected
    // (connection().replace()); or that tunnel did not come up and the old one still carries it.
    void tunnelReplaced();
    void replaceFailed(const QString &why);
    // The VPN server refused the login (VpnBackend::loginRefused).
    void loginRefused(const QString &message);

private:
    void ensureBackend();
    void backendStatusChanged();

    VpnConfiguration m_configuration;
    VpnConnection m_connection;
    std::unique_ptr<VpnBackend> m_backend;
    QString m_backendError;
    bool m_backendChosen = false;
    VpnBackend::Status m_lastStatus = VpnBackend::Invalid;
};
