/*
 * Ties the parts of the service together behind one HTTP server. The constructor prepares lines
 * and accounts and then lets the route classes register their handlers through addRoute. A request
 * to such a route passes through dispatch, which counts it, applies the checks of its access
 * level, calls the handler and reports the outcome. Handlers share state through the service:
 * accounts, orders, QR logins and the public address. The base address is empty of use until
 * listen or adopt has succeeded, since both set it from the real port.
 */
#include "devservice/ReferenceService.h"

#include "devservice/AccountRoutes.h"
#include "devservice/BeaconRoute.h"
#include "devservice/ClientRoutes.h"
#include "devservice/LineRoutes.h"
#include "devservice/PurchaseRoutes.h"
#include "devservice/ServiceLog.h"

#include <QDateTime>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>

ReferenceService::ReferenceService(const ServiceSettings &settings, Options options,
                                   QObject *parent)
    : QObject(parent), m_settings(settings), m_options(std::move(options)),
      m_verifier(settings.signingKey, m_options.timestampWindowSeconds),
      m_tokens(settings.tokenKey, settings.filler), m_accounts(settings.passwordSuffix),
      m_lines(m_options.seed), m_captchas(m_options.seed), m_sms(m_options.seed),
      m_orders(m_accounts), m_publicAddress(m_options.seed)
{
    if (m_options.clientVersion.isEmpty())
        m_options.clientVersion = QString::number(ORVANEIP_BUILD_NUMBER);
    if (!m_options.servedLines.isEmpty())
        m_lines.serveOnly(m_options.servedLines);
    for (const QString &address : std::as_const(m_options.extraLines))
        m_lines.addLine(address);
    const qint64 t = now();
    // An account that cannot be added is logged and skipped, and the rest are still tried.
    for (const SeedAccount &seed : std::as_const(m_options.accounts)) {
        QString error;
        if (!m_accounts.add(seed, t, &error))
            qCWarning(lcDevService).noquote() << "account not added:" << error;
    }
    AccountRoutes::install(*this);
    LineRoutes::install(*this);
    PurchaseRoutes::install(*this);
    ClientRoutes::install(*this);
    BeaconRoute::install(*this);
}

ReferenceService::~ReferenceService() = default;

// Returns the port in use, or 0 on failure. Given port 0 the system picks one, so the result is
// stored and not the argument.
quint16 ReferenceService::listen(const QHostAddress &address, quint16 port)
{
    const quint16 listening = m_server.listen(address, port);
    if (listening != 0)
        setListening(address, listening);
    return listening;
}

bool ReferenceService::adopt(qintptr listeningSocket)
{
    auto *server = new QTcpServer(this);
    if (!server->setSocketDescriptor(listeningSocket)) {
        delete server;
        return false;
    }
    m_server.bind(server);
    setListening(server->serverAddress(), server->serverPort());
    return true;
}

void ReferenceService::setListening(const QHostAddress &address, quint16 port)
{
    m_port = port;
    m_listenAddress = address;
    const QHostAddress shown = address == QHostAddress::Any || address == QHostAddress::AnyIPv4
                                   ? QHostAddress(QHostAddress::LocalHost)
                                   : address;
    const QString host = shown.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(shown.toString())
                             : shown.toString();
    m_baseAddress = QStringLiteral("http://%1:%2/").arg(host).arg(m_port);
}

// Closes the listening sockets and cuts open connections, but keeps the server objects so that
// resume can reopen them at the same address and port.
void ReferenceService::pause()
{
    for (QTcpServer *server : m_server.servers())
        server->close();
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->abort();
}

bool ReferenceService::resume()
{
    bool all = true;
    // The running result stands last, so a server is still restarted after an earlier one has
    // failed.
    for (QTcpServer *server : m_server.servers())
        all = (server->isListening() || server->listen(m_listenAddress, m_port)) && all;
    return all;
}

// The verifier, tokens and accounts were each given their values at construction, so storing the
// new settings alone would not reach them.
void ReferenceService::setSettings(const ServiceSettings &settings)
{
    m_settings = settings;
    m_verifier.setSigningKey(settings.signingKey);
    m_tokens.setKeys(settings.tokenKey, settings.filler);
    m_accounts.setPasswordSuffix(settings.passwordSuffix, m_options.accounts);
}

qint64 ReferenceService::now() const
{
    return QDateTime::currentSecsSinceEpoch();
}

void ReferenceService::addRoute(const QString &path, QHttpServerRequest::Methods methods,
                                Access access, Handler handler)
{
    m_server.route(
        QLatin1Char('/') + path, methods,
        [this, path, access, handler = std::move(handler)](const QHttpServerRequest &request) {
            return dispatch(path, access, handler, request).toResponse();
        });
}

ServiceAnswer ReferenceService::dispatch(const QString &path, Access access, const Handler &handler,
                                         const QHttpServerRequest &request)
{
    // Counted and logged before the checks, so refused requests show up as well.
    ++m_counts[path];
    m_log << path;
    ServiceRequest r(request, path);

    // The lambda is called on the spot. Its early returns end only the checks, so a refusal still
    // goes through the shaping, logging and signal below.
    ServiceAnswer answer = [&] {
        if (access != Access::Open) {
            const SignatureVerifier::Verdict verdict =
                m_verifier.verify(ServiceRequest::headersOf(request), now());
            if (!verdict.accepted)
                return ServiceAnswer::refusal(verdict.code, verdict.msg);
            // Checked after the signature, so a badly signed request is refused for its signature
            // whatever its body holds.
            if (!r.bodyIsObject())
                return ServiceAnswer::refusal(QStringLiteral("params"),
                                              QStringLiteral("请求参数不是JSON对象"));
            if (access == Access::Session) {
                if (auto refusal = attachSession(r))
                    return *refusal;
            }
        }
        return handler(r);
    }();
    // Paths without a set odd answer fall back to None.
    answer = answer.shapedAs(m_odd.value(path, OddAnswer::None));

    if (m_options.logRequests)
        qCInfo(lcDevService).noquote()
            << QString::fromLatin1(r.method())
            << ServiceLog::redacted(QLatin1Char('/') + path, r.queryItems()) << "->"
            << answer.summary();
    Q_EMIT requestHandled(path, answer.summary());
    return answer;
}

// Returns a refusal, or nothing when the request may go on. The session id leads to the session
// and that to the account, whose id and name must then match the headers.
std::optional<ServiceAnswer> ReferenceService::attachSession(ServiceRequest &request)
{
    const QString sessionId = QString::fromUtf8(request.header("qs-session-id"));
    const ServiceSession *session = m_accounts.session(sessionId, now());
    if (sessionId.isEmpty() || !session)
        return ServiceAnswer::refusal(QStringLiteral("timeout"),
                                      QStringLiteral("登录已过期，请重新登录"));
    ServiceAccount *account = m_accounts.find(session->uid);
    if (!account)
        return ServiceAnswer::refusal(QStringLiteral("timeout"),
                                      QStringLiteral("登录已过期，请重新登录"));
    const QString uid = QString::fromUtf8(request.header("qs-uid"));
    const QString name = QString::fromUtf8(request.header("qs-username"));
    // A QR login signs with the WeChat name, a password login with the account name.
    const QString expectedName = session->wechat ? account->wechatName : account->username;
    if (uid != QString::number(account->id) || name != expectedName)
        return ServiceAnswer::refusal(QStringLiteral("identity"),
                                      QStringLiteral("登录信息不一致，请重新登录"));
    // Set only after all the checks, so a refused request does not get an account here.
    request.sessionId = sessionId;
    request.account = account;
    return std::nullopt;
}

// False for an unknown user name, and also when the code is unknown or expired.
bool ReferenceService::confirmQrScan(const QString &senceId, const QString &username)
{
    const ServiceAccount *account = m_accounts.findByName(username);
    return account && m_qrLogins.confirm(senceId, account->id, now());
}

bool ReferenceService::payOrder(const QString &orderId, const QString &payType)
{
    return m_orders.pay(orderId, payType, now());
}

void ReferenceService::clearRequestLog()
{
    m_log.clear();
    m_counts.clear();
}

// None removes the entry, so the path answers normally again.
void ReferenceService::setOddAnswer(const QString &path, OddAnswer odd)
{
    if (odd == OddAnswer::None)
        m_odd.remove(path);
    else
        m_odd.insert(path, odd);
}

// A pinned line changes the address first; then the place is set from the first catalogue line
// with this ip_num. If none matches, the place stays as it was.
void ReferenceService::tunnelLeadsTo(const QString &ipNum)
{
    m_publicAddress.reachLine(ipNum);
    for (const CatalogueLine &line : m_lines.lines()) {
        if (line.ipNum == ipNum) {
            m_publicAddress.placeAt(line.province, line.city);
            return;
        }
    }
}
