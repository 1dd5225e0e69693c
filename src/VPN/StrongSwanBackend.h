// Runs the application's IKEv2 profile in strongSwan's charon over its VICI socket: the
// profile becomes a connection plus its secrets at start, the status follows charon's
// ike-updown and child-updown events (and a list-sas after the socket came back). A change of
// line brings the next profile up under a second connection name while the first still
// carries the traffic; charon moves the routes to the new virtual addresses, and the old
// tunnel is taken down a moment later.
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
    // The charon connection and child names the profile is loaded under, by turns: the next
    // line of a change comes up under the name the current one does not use.
    static inline const QByteArray ConnectionName = QByteArrayLiteral("orvaneip");
    static inline const QByteArray AlternateName = QByteArrayLiteral("orvaneip-2");
    // The drop policy that holds IPv6 back while a tunnel that carries none is up.
    static inline const QByteArray Ipv6DropName = QByteArrayLiteral("orvaneip-ipv6-drop");
    // How long the old tunnel of a change still takes answers after the routes moved: replies
    // on their way to its address still arrive.
    static constexpr int ReplaceSettleMs = 300;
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
    QString tunnelServer() const override { return m_server; }
    void refresh(std::function<void()> done) override;
    bool canReplace() const override { return true; }
    bool replace(QString *error) override;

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
    // Whether the IKE SA in a list-sa event of our connection name waits for the server.
    static bool awaitsServer(const ViciMessage &listSaEvent,
                             const QByteArray &name = ConnectionName);
    // The load-conn message of a profile under a connection name (exposed for tests of the
    // mapping).
    static ViciMessage connectionMessage(const VpnProtocolIKEv2 &profile,
                                         const QByteArray &caCertificate,
                                         const QByteArray &name = ConnectionName);
    // The load-conn message of the IPv6 drop policy.
    static ViciMessage ipv6DropMessage();

private:
    struct Secrets
    {
        QString password;
        std::optional<QString> sharedSecret;
    };

    // How an initiate ended: an empty error when the tunnel is up.
    using Initiated = std::function<void(const QString &error)>;

    void setStatus(Status status);
    void openEvents();
    void synchronize(std::function<void()> done = {});
    void handleEvent(const QByteArray &name, const ViciMessage &message);
    void checkLiveness();
    void resolveSecrets(const VpnProtocolIKEv2 &profile, std::function<void(Secrets)> next);
    // Loads the secrets and the profile under name and initiates it; initiated hears the end
    // unless a newer start or a stop made this attempt stale.
    void loadAndInitiate(const VpnProtocolIKEv2 &profile, const Secrets &secrets,
                         const QByteArray &name, Initiated initiated);
    void initiate(const QByteArray &name, Initiated initiated);
    void failStart(const QString &message);
    void replaceDone(const QString &server, const QString &error);
    // Takes a connection's tunnel down and forgets the connection.
    void retire(const QByteArray &name);
    // IPv6 goes through the tunnel when it brought an IPv6 address, else it is dropped.
    void holdIpv6(bool drop);
    void tunnelDown();
    bool hasProfile() const;
    static QByteArray otherName(const QByteArray &name)
    {
        return name == ConnectionName ? AlternateName : ConnectionName;
    }

    VpnSecretResolver m_secrets;
    VpnProfileStore m_store;
    ViciClient m_commands;
    ViciClient m_events;
    Status m_status = Invalid;
    QByteArray m_current = ConnectionName; // the connection that carries, or is to carry, traffic
    QByteArray m_next;                     // the one coming up beside it during replace()
    QString m_server;                      // the server of m_current's tunnel while it is up
    bool m_ipv6Dropped = false;
    bool m_stopRequested = false;
    bool m_initiating = false; // an initiate is waiting for charon's answer
    quint64 m_attempt = 0;     // a start in flight; a newer start or a stop makes older ones stale
    QTimer m_reopen;
    int m_reopenLeft = ReopenAttempts;
    QTimer m_stopWatch;
    QTimer m_liveness;
    QElapsedTimer m_awaitingSince; // invalid while the server answers
};
