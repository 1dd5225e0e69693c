// Our own implementation of the service side on loopback: verifies the signed headers of
// every API request and answers every operation of the catalogue with seeded data.
#pragma once

#include "Platform/ServiceSettings.h"
#include "devservice/AccountStore.h"
#include "devservice/CaptchaStore.h"
#include "devservice/LineCatalogue.h"
#include "devservice/OrderBook.h"
#include "devservice/PackageCatalogue.h"
#include "devservice/PublicAddressPool.h"
#include "devservice/QrLoginBook.h"
#include "devservice/ReferenceServiceOptions.h"
#include "devservice/SeedAccount.h"
#include "devservice/ServiceAnswer.h"
#include "devservice/ServiceComplaint.h"
#include "devservice/ServiceRequest.h"
#include "devservice/SignatureVerifier.h"
#include "devservice/SmsOutbox.h"
#include "devservice/TokenUnscrambler.h"

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QObject>
#include <QStringList>

#include <functional>

class ReferenceService : public QObject
{
    Q_OBJECT
public:
    using Options = ReferenceServiceOptions;

    // Who may call a route.
    enum class Access {
        Open,    // anyone, without signed headers (pages, images, health check, lookups)
        Signed,  // guest or session headers with a valid signature
        Session, // signed session headers of a live session; request.account is set
    };
    using Handler = std::function<ServiceAnswer(ServiceRequest &)>;

    explicit ReferenceService(const ServiceSettings &settings, Options options = {},
                              QObject *parent = nullptr);
    ~ReferenceService() override;

    // Listens on address:port (0 = ephemeral); returns the port, 0 on failure.
    quint16 listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // Serves on a socket that already listens (the demo opens it before the service exists,
    // so its address is known at once); false when the socket cannot be taken over.
    bool adopt(qintptr listeningSocket);
    // "http://127.0.0.1:PORT/"; empty before listen().
    QString baseAddress() const { return m_baseAddress; }
    quint16 port() const { return m_port; }
    // A service that is down: the port closes and open connections are cut, so clients meet
    // "connection refused"; resume() listens on the same port again. False when it cannot.
    void pause();
    bool resume();

    // The keys shared with the clients (demo settings are made once the port is known).
    void setSettings(const ServiceSettings &settings);
    const ServiceSettings &settings() const { return m_settings; }
    const Options &options() const { return m_options; }

    // Adds an operation at path (without leading "/"); other parts of the system register
    // their own routes this way (beacons, for one).
    void addRoute(const QString &path, QHttpServerRequest::Methods methods, Access access,
                  Handler handler);

    // Checks the session fields of signed headers; nothing when they name a live session of
    // the account they claim, else the refusal to send.
    std::optional<ServiceAnswer> attachSession(ServiceRequest &request);

    // What tests and the demo look at or steer.
    QString lastSmsCode(const QString &phone) const { return m_sms.lastCode(phone); }
    QString captchaCode(const QString &cookie) const { return m_captchas.codeFor(cookie); }
    QString lastCaptchaCode() const { return m_captchas.lastCode(); }
    bool confirmQrScan(const QString &senceId, const QString &username);
    QString lastQrSenceId() const { return m_qrLogins.lastIssued(); }
    bool payOrder(const QString &orderId, const QString &payType);
    void expireSessions() { m_accounts.closeAllSessions(); }
    int requestCount(const QString &path) const { return m_counts.value(path); }
    // Paths of the requests in the order they came.
    QStringList requestLog() const { return m_log; }
    void clearRequestLog();
    void setOddAnswer(const QString &path, OddAnswer odd);
    QList<ServiceComplaint> complaints() const { return m_complaints; }

    // The parts the route handlers work on.
    qint64 now() const;
    AccountStore &accounts() { return m_accounts; }
    const AccountStore &accounts() const { return m_accounts; }
    LineCatalogue &lines() { return m_lines; }
    CaptchaStore &captchas() { return m_captchas; }
    SmsOutbox &sms() { return m_sms; }
    QrLoginBook &qrLogins() { return m_qrLogins; }
    const PackageCatalogue &packages() const { return m_packages; }
    OrderBook &orders() { return m_orders; }
    PublicAddressPool &publicAddress() { return m_publicAddress; }
    // A tunnel came up to the line at ipNum: the lookup reports an address in that line's
    // city (a pinned line's own address, see PublicAddressPool::pin). An address that is no
    // line's changes nothing.
    void tunnelLeadsTo(const QString &ipNum);
    const TokenUnscrambler &tokens() const { return m_tokens; }
    void addComplaint(const ServiceComplaint &complaint) { m_complaints << complaint; }

Q_SIGNALS:
    // After every answer: the path and a short summary ("ret 0 code 1").
    void requestHandled(const QString &path, const QString &summary);
    void smsSent(const QString &phone, const QString &code);

private:
    ServiceAnswer dispatch(const QString &path, Access access, const Handler &handler,
                           const QHttpServerRequest &request);

    ServiceSettings m_settings;
    Options m_options;
    void setListening(const QHostAddress &address, quint16 port);

    QHttpServer m_server;
    QHostAddress m_listenAddress;
    quint16 m_port = 0;
    QString m_baseAddress;
    SignatureVerifier m_verifier;
    TokenUnscrambler m_tokens;
    AccountStore m_accounts;
    LineCatalogue m_lines;
    CaptchaStore m_captchas;
    SmsOutbox m_sms;
    QrLoginBook m_qrLogins;
    PackageCatalogue m_packages;
    OrderBook m_orders;
    PublicAddressPool m_publicAddress;
    QList<ServiceComplaint> m_complaints;
    QHash<QString, int> m_counts;
    QStringList m_log;
    QHash<QString, OddAnswer> m_odd;
};
