/*
 * Sends HTTP requests through a replaceable QNetworkAccessManager and turns the end of each
 * exchange into one completion call. The post and get methods build a request with makeRequest(),
 * which applies host pins and the silence limit, then pass the reply to watch(), which checks
 * redirects, size and total time and fills the HttpResponse. restartConnections() swaps the
 * manager and aborts what the old one carries; cookies and recent origins stay with the client.
 * Without a manager, requests return nullptr and their completion is not called.
 */
#include "Platform/HttpClient.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Marks a reply ended by restartConnections().
constexpr char PathChangedProperty[] = "orvaneip.pathChanged";
// The address a request was meant for when a pinned host sent it elsewhere.
constexpr auto OriginalUrlAttribute = QNetworkRequest::User;

// Why the client itself ended an exchange; read when the aborted reply finishes.
struct Ending
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
};

QString tooLargeText(qint64 maxBytes)
{
    return HttpClient::tr("The answer is larger than %1 KiB; it was not read.")
        .arg(maxBytes / 1024);
}

} // namespace

HttpClient::HttpClient(QObject *parent) : QObject(parent), m_cookies(new QNetworkCookieJar(this))
{
    makeManager();
}

HttpClient::~HttpClient() = default;

void HttpClient::makeManager()
{
    m_manager = std::make_unique<QNetworkAccessManager>();
    // Each redirect is checked in watch(): a signed request or a login body never goes to
    // another host.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // setCookieJar() makes the manager the jar's parent, and a manager deletes its children:
    // unless the jar is taken back, the first restart would lose the cookies.
    m_manager->setCookieJar(m_cookies);
    m_cookies->setParent(this); // the manager took it; it stays the session's
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &HttpClient::replyFinished);
}

void HttpClient::restartConnections(bool reopen)
{
    if (!m_manager)
        return; // the application has ended
    // A fresh manager has no connection of the old path; the old one goes once its replies
    // have finished (a completion running now may belong to one of them).
    std::unique_ptr<QNetworkAccessManager> old = std::move(m_manager);
    // Comes before the aborts: abort() emits finished at once, and a completion that sends a new
    // request must find the new manager.
    makeManager();
    // Replies are children of the manager that made them. Finished ones may still be here, waiting
    // for deleteLater().
    for (QNetworkReply *reply : old->findChildren<QNetworkReply *>()) {
        if (reply->isFinished())
            continue;
        // Set before abort(), since the finished handler in watch() reads it during that call.
        reply->setProperty(PathChangedProperty, true);
        reply->abort();
    }
    m_retired.push_back(std::move(old));
    // Once the event loop runs this, a completion that called this method has returned and its
    // reply can go with the old manager.
    QTimer::singleShot(0, this, [this] { m_retired.clear(); });
    if (!reopen)
        return;
    for (const Origin &origin : m_origins) {
        // A pinned origin holds the address as host and the real name as peerName, so the
        // handshake needs no name lookup.
        if (origin.scheme == QLatin1String("https"))
            m_manager->connectToHostEncrypted(origin.host, quint16(origin.port),
                                              QSslConfiguration::defaultConfiguration(),
                                              origin.peerName);
        else
            m_manager->connectToHost(origin.host, quint16(origin.port));
    }
}

void HttpClient::remember(const QNetworkRequest &request)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    const Origin origin{scheme, url.host(), url.port(defaultPort(url)), request.peerVerifyName()};
    const auto known = std::find(m_origins.begin(), m_origins.end(), origin);
    // Moves a known origin to the front: with D, C, B, A stored, asking B gives B, D, C, A, and a
    // new E then gives E, B, D, C. One pop_back() is enough because a call adds at most one entry.
    if (known != m_origins.end())
        m_origins.erase(known);
    m_origins.insert(m_origins.begin(), origin);
    if (m_origins.size() > size_t(RememberedOrigins))
        m_origins.pop_back();
}

void HttpClient::pinHost(const QString &host, const QHostAddress &address)
{
    // Keys are in lower case, as makeRequest() looks them up. A change affects requests built
    // later, not those already sent.
    if (address.isNull())
        m_pinned.remove(host.toLower());
    else
        m_pinned.insert(host.toLower(), address);
}

HttpClient &HttpClient::shared()
{
    static HttpClient client;
    // The manager's network thread has to end while the application still exists: kept until
    // static destruction, it outlived the application, and a connection the in-process service
    // had just closed could crash that thread as the application went.
    static const bool endsWithTheApplication = [] {
        // Registered once, by the static's initialiser, and run when the QCoreApplication is
        // destroyed. From then on m_manager is null, which the request methods and
        // restartConnections() check.
        qAddPostRoutine([] {
            shared().m_manager.reset();
            shared().m_retired.clear();
        });
        return true;
    }();
    Q_UNUSED(endsWithTheApplication)
    return client;
}

bool HttpClient::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool HttpClient::isSameOrigin(const QUrl &from, const QUrl &to)
{
    // A redirect target may be relative: "/login" takes scheme, host and port from the request's
    // address and so passes. Going from http to https on the same host fails, since the schemes
    // differ.
    const QUrl target = from.resolved(to);
    return isWebAddress(target) &&
           target.scheme().compare(from.scheme(), Qt::CaseInsensitive) == 0 &&
           target.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           target.port(defaultPort(target)) == from.port(defaultPort(from));
}

QNetworkRequest HttpClient::makeRequest(const QUrl &url, const Headers &headers) const
{
    QNetworkRequest request(url);
    const auto pin = m_pinned.constFind(url.host().toLower());
    if (pin != m_pinned.cend()) {
        QUrl direct(url);
        direct.setHost(pin->toString());
        request.setUrl(direct);
        // The URL now holds the address, so the name has to be given separately: here for the
        // server, below for the certificate check.
        request.setRawHeader("Host",
                             url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1());
        request.setPeerVerifyName(url.host());
        // watch() compares redirects with this address, because the reply's own URL holds the
        // pinned one.
        request.setAttribute(OriginalUrlAttribute, url);
    }
    // Limits silence, not duration: moving bytes restart the count, so watch() adds a deadline of
    // its own.
    request.setTransferTimeout(m_timeoutMs);
    request.setMaximumRedirectsAllowed(5);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    return request;
}

QNetworkReply *HttpClient::watch(QNetworkReply *reply, Completion completion, const Limits &limits)
{
    remember(reply->request());
    auto ending = std::make_shared<Ending>();
    // The first reason wins. It is stored before abort(), which emits finished at once and so runs
    // the handler that reads it.
    const auto end = [reply, ending](QNetworkReply::NetworkError error, const QString &text) {
        if (ending->error != QNetworkReply::NoError || reply->isFinished())
            return;
        ending->error = error;
        ending->errorString = text;
        reply->abort();
    };

    const QVariant original = reply->request().attribute(OriginalUrlAttribute);
    const QUrl origin = original.isValid() ? original.toUrl() : reply->url();
    // The reply waits at a redirect until redirectAllowed() is emitted. The message for a refused
    // one leaves out path and query.
    connect(reply, &QNetworkReply::redirected, reply, [reply, origin, end](const QUrl &to) {
        if (isSameOrigin(origin, to))
            Q_EMIT reply->redirectAllowed();
        else
            end(QNetworkReply::InsecureRedirectError,
                tr("The server redirected the request to another address (%1); it was not "
                   "followed.")
                    .arg(origin.resolved(to).toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                      QUrl::RemoveQuery | QUrl::RemoveFragment)));
    });

    // The reply's read buffer holds one byte more than the limit: Qt's network thread stops
    // reading once it is full, so an endless answer waits there (instead of filling memory
    // while this thread is busy) until it is seen to be too large and ended.
    const qint64 maxBytes = limits.maxBytes > 0 ? limits.maxBytes : AnswerLimitBytes;
    // With a limit of 1048576 bytes, an answer of exactly that size passes and one more byte trips
    // checkSize().
    reply->setReadBufferSize(maxBytes + 1);
    // bytesAvailable() gives the body so far, since watch() reads nothing before the end. An
    // unknown length arrives as 0 or -1 and cannot trip the first test.
    const auto checkSize = [reply, end, maxBytes](qint64 announced) {
        if (announced > maxBytes || reply->bytesAvailable() > maxBytes)
            end(QNetworkReply::UnknownContentError, tooLargeText(maxBytes));
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        checkSize(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, reply, [checkSize] { checkSize(0); });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [checkSize](qint64 received, qint64 total) { checkSize(qMax(received, total)); });

    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply,
            [end] { end(QNetworkReply::TimeoutError, tr("The request timed out.")); });
    // Counts from here, connecting included, and progress does not restart it. With the defaults
    // it ends a silent exchange after 15 seconds, well before the 60 seconds of silence set in
    // makeRequest().
    deadline->start(limits.deadlineMs > 0 ? limits.deadlineMs : m_deadlineMs);

    connect(
        reply, &QNetworkReply::finished, this, [reply, ending, completion = std::move(completion)] {
            // Deferred because the reply is still emitting its signal; the pointer handed to the
            // caller is good until the event loop deletes it.
            reply->deleteLater();
            HttpResponse response;
            response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // An aborted reply is closed already; reading it would only warn.
            response.body = reply->isOpen() && ending->error == QNetworkReply::NoError
                                ? reply->readAll()
                                : QByteArray();
            // An HTTP error such as 404 keeps its status and body, so a completion can read what
            // the server said.
            response.error = reply->error();
            response.errorString = reply->errorString();
            // The client's own reason comes first, then a path change; after abort() the reply
            // itself reports just a cancelled operation.
            if (ending->error != QNetworkReply::NoError) {
                response.error = ending->error;
                response.errorString = ending->errorString;
            } else if (reply->property(PathChangedProperty).toBool()) {
                response.error = QNetworkReply::NetworkSessionFailedError;
                response.errorString = tr("The network path changed (a VPN tunnel went up, "
                                          "down or moved) before the answer came.");
            } else if (response.error == QNetworkReply::OperationCanceledError &&
                       response.status == 0) {
                // Qt's transfer time-out shows up as a cancelled operation. The text is replaced
                // but the error code stays, while the deadline gives TimeoutError.
                response.errorString = tr("The request timed out.");
            }
            if (completion)
                completion(response);
        });
    return reply;
}

QNetworkReply *HttpClient::postJson(const QUrl &url, const std::optional<QJsonObject> &params,
                                    const Headers &headers, Completion completion,
                                    const Limits &limits)
{
    if (!m_manager)
        return nullptr; // the application has ended
    QNetworkRequest request = makeRequest(url, headers);
    // Set after makeRequest(), so it replaces a Content-Type among the caller's headers.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Absent params give an empty body; a present but empty object gives "{}".
    const QByteArray body =
        params ? QJsonDocument(*params).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply *reply = watch(m_manager->post(request, body), std::move(completion), limits);
    Q_EMIT jsonPosted(url, params.value_or(QJsonObject()));
    return reply;
}

QNetworkReply *HttpClient::postForm(const QUrl &url, const QVariantMap &params,
                                    const Headers &headers, Completion completion,
                                    const Limits &limits)
{
    if (!m_manager)
        return nullptr; // the application has ended
    QNetworkRequest request = makeRequest(url, headers);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrlQuery query;
    // QVariantMap iterates in key order, so b=2 and a=1 are sent as a=1&b=2.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    return watch(m_manager->post(request, query.toString(QUrl::FullyEncoded).toUtf8()),
                 std::move(completion), limits);
}

QNetworkReply *HttpClient::postEmpty(const QUrl &url, const Headers &headers, Completion completion,
                                     const Limits &limits)
{
    if (!m_manager)
        return nullptr; // the application has ended
    return watch(m_manager->post(makeRequest(url, headers), QByteArray()), std::move(completion),
                 limits);
}

QNetworkReply *HttpClient::get(const QUrl &url, const Headers &headers, Completion completion,
                               const Limits &limits)
{
    if (!m_manager)
        return nullptr; // the application has ended
    return watch(m_manager->get(makeRequest(url, headers)), std::move(completion), limits);
}

QNetworkReply *HttpClient::postMultipart(const QUrl &url, const QVariantMap &params,
                                         const QList<FilePart> &files, const Headers &headers,
                                         Completion completion, const Limits &limits)
{
    if (!m_manager)
        return nullptr; // the application has ended
    // The request gets no Content-Type here: Qt writes it with the boundary of this object.
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(it.key()));
        part.setBody(it.value().toString().toUtf8());
        multi->append(part);
    }
    for (const FilePart &file : files) {
        QHttpPart part;
        // The two-argument arg() fills both places in one pass, so a "%2" inside the name is not
        // taken for the file name's place.
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(QString::fromUtf8(file.name), QString::fromUtf8(file.fileName)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBody(file.data);
        multi->append(part);
    }
    QNetworkReply *reply = m_manager->post(makeRequest(url, headers), multi);
    multi->setParent(reply); // the parts live as long as the upload
    return watch(reply, std::move(completion), limits);
}
