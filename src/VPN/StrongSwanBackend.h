// Runs the application's IKEv2 profile in strongSwan's charon over its VICI socket: the
// profile becomes a connection plus its secrets at start, the status follows charon's
// ike-updown and child-updown events (and a list-sas after the socket came back).
#pragma once

#include "VPN/ViciClient.h"
#include "VPN/VpnBackend.h"
#include "VPN/VpnProfileStore.h"
#include "VPN/VpnSecretResolver.h"

#include <QElapsedTimer>
#include <QTimer>

class StrongSwanBackend : public VpnBackend
{
    Q_OBJECT
public:
    // The charon connection and child names the profile is loaded under.
    static inline const QByteArray ConnectionName = QByteArrayLiteral("orvaneip");
    // How often and how many times the event socket is reopened after charon went away.
    static constexpr int ReopenIntervalMs = 2000;
    static constexpr int ReopenAttempts = 30;

    explicit StrongSwanBackend(VpnSecretResolver secrets, QObject *parent = nullptr);

    // The VICI socket of the [vpn] strongswan_socket setting, else charon's default.
    static QString socketPath();

    QString name() const override { return QStringLiteral("strongSwan"); }
    void load(LoadCompletion completion) override;
    void save(const VpnConfiguration &configuration, SaveCompletion completion) override;
    bool start(QString *error) override;
    void stop() override;
    Status status() const override { return m_status; }
    void refresh(std::function<void()> done) override;

    // Debian's bundle of the CAs the system trusts.
    static constexpr char SystemCaBundle[] = "/etc/ssl/certs/ca-certificates.crt";
    // The CAs the account-bound profile trusts for its server: the [vpn] ca_certificate setting
    // (a PEM file or PEM text), else systemBundle when it exists, else none (charon's own).
    // On a file that cannot be read, or a certificate charon cannot take, sets error.
    static QByteArray serverCaCertificates(const QString &setting, const QString &systemBundle,
                                           QString *error);
    // How often charon checks an idle tunnel's server (dead-peer detection).
    static constexpr int DeadPeerDelaySeconds = 20;
    // charon retransmits an unanswered check for minutes on its defaults (a setting of the
    // whole daemon, not of our connection), and the tunnel stays "up" meanwhile. So while it
    // is up, charon is asked this often whether an exchange with the server waits for an
    // answer; one that waits PeerSilenceMs means the server is gone (a live one answers within
    // a round trip), and the tunnel is ended as a drop. A dead server is so seen within
    // DeadPeerDelaySeconds + PeerSilenceMs + LivenessPollMs.
    static constexpr int LivenessPollMs = 5000;
    static constexpr int PeerSilenceMs = 15000;
    // Whether the IKE SA in a list-sa event of our connection waits for the server.
    static bool awaitsServer(const ViciMessage &listSaEvent);
    // The load-conn message of a profile (exposed for tests of the mapping).
    static ViciMessage connectionMessage(const VpnProtocolIKEv2 &profile,
                                         const QByteArray &caCertificate);

private:
    struct Secrets
    {
        QString password;
        std::optional<QString> sharedSecret;
    };

    void setStatus(Status status);
    void openEvents();
    void synchronize(std::function<void()> done = {});
    void handleEvent(const QByteArray &name, const ViciMessage &message);
    void checkLiveness();
    void resolveSecrets(const VpnProtocolIKEv2 &profile, std::function<void(Secrets)> next);
    void loadAndInitiate(const VpnProtocolIKEv2 &profile, const Secrets &secrets);
    void initiate();
    void failStart(const QString &message);
    bool hasProfile() const;

    VpnSecretResolver m_secrets;
    VpnProfileStore m_store;
    ViciClient m_commands;
    ViciClient m_events;
    Status m_status = Invalid;
    bool m_stopRequested = false;
    bool m_initiating = false; // an initiate is waiting for charon's answer
    quint64 m_attempt = 0;     // a start in flight; a newer start or a stop makes older ones stale
    QTimer m_reopen;
    int m_reopenLeft = ReopenAttempts;
    QTimer m_stopWatch;
    QTimer m_liveness;
    QElapsedTimer m_awaitingSince; // invalid while the server answers
};
