// The client's one HTTP session: JSON, form and multipart POSTs and GETs, with completion
// handlers on the main thread. Cookies persist for the session (the captcha is paired by one).
// Every exchange is bounded: a silence time-out, a total deadline and a largest answer; a
// redirect is followed only to the same scheme, host and port. A change of the network path
// (a VPN tunnel up, down or moved) ends every connection opened before it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct HttpResponse
{
    // NoError only when the exchange completed with a 2xx status.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString; // a description fit to show the user
    int status = 0;      // HTTP status code, 0 when no answer came
    QByteArray body;

    bool ok() const { return error == QNetworkReply::NoError; }
};

// Bounds of one request; a zero field takes the session's value.
struct HttpLimits
{
    int deadlineMs = 0;  // the whole exchange, from sending to the last byte
    qint64 maxBytes = 0; // the largest answer body accepted
};

class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Headers = QHash<QByteArray, QByteArray>;
    using Completion = std::function<void(const HttpResponse &)>;

    // The transfer time-out a request gets unless the caller sets one: the longest silence
    // the service calls allow.
    static constexpr int DefaultTimeoutMs = 60000;
    // The whole exchange, from sending to the last byte, unless the session or the request
    // sets another: a service that trickles its answer cannot keep a caller waiting.
    static constexpr int DefaultDeadlineMs = 15000;
    // The largest answer accepted: API answers and beacons are small; the pictures the
    // screens show (captchas, QR and payment codes) a few KiB.
    static constexpr qint64 AnswerLimitBytes = 4 * 1024 * 1024;
    static constexpr qint64 PictureLimitBytes = 1024 * 1024;

    using Limits = HttpLimits;
    static Limits pictureLimits() { return {0, PictureLimitBytes}; }

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // The shared session of the process.
    static HttpClient &shared();

    // POST of params as a JSON object (no body when params is empty and absent).
    QNetworkReply *postJson(const QUrl &url, const std::optional<QJsonObject> &params,
                            const Headers &headers, Completion completion,
                            const Limits &limits = {});
    // POST of params URL-encoded as a form body.
    QNetworkReply *postForm(const QUrl &url, const QVariantMap &params, const Headers &headers,
                            Completion completion, const Limits &limits = {});
    // POST with an empty body.
    QNetworkReply *postEmpty(const QUrl &url, const Headers &headers, Completion completion,
                             const Limits &limits = {});
    // GET, the body taken as raw bytes.
    QNetworkReply *get(const QUrl &url, const Headers &headers, Completion completion,
                       const Limits &limits = {});
    // multipart/form-data: each params entry a text part, each data item a file part.
    struct FilePart
    {
        QByteArray name;
        QByteArray fileName;
        QByteArray contentType;
        QByteArray data;
    };
    QNetworkReply *postMultipart(const QUrl &url, const QVariantMap &params,
                                 const QList<FilePart> &files, const Headers &headers,
                                 Completion completion, const Limits &limits = {});

    // Whether url is an http or https address with a host: the only kind of address the
    // client fetches pictures from when the service names one (never a local file).
    static bool isWebAddress(const QUrl &url);
    // Whether a redirect from one address to another stays on the same scheme, host and port.
    static bool isSameOrigin(const QUrl &from, const QUrl &to);

    // Ends every connection opened so far, kept for reuse or still waiting for its answer: the
    // path they were opened on is gone (a VPN tunnel went up, down or moved), and a request
    // written to one would wait for its time-out. Waiting requests end now with
    // NetworkSessionFailedError. Cookies stay. With reopen, a new connection to each of the
    // last hosts asked is opened at once, over the new path, so the next request (the account
    // check of the next change) does not wait for a handshake; not when the new path is no
    // tunnel (a break before make, a drop), where it would only leave outside one.
    void restartConnections(bool reopen = true);
    // Requests to host go to address, without asking the name service: while leak protection
    // holds, a name lookup outside the tunnel is blocked (and would leak the name). The Host
    // header and the TLS peer name stay host's. An empty address forgets the pin.
    void pinHost(const QString &host, const QHostAddress &address);
    void clearPinnedHosts() { m_pinned.clear(); }

    // The longest silence within an exchange.
    void setTransferTimeout(int ms) { m_timeoutMs = ms; }
    int transferTimeout() const { return m_timeoutMs; }
    // The total deadline of every later request that sets none itself (a CLI --timeout).
    void setDeadline(int ms) { m_deadlineMs = ms > 0 ? ms : DefaultDeadlineMs; }
    int deadline() const { return m_deadlineMs; }

Q_SIGNALS:
    // A JSON POST has been handed to the network (its URL and parameters), in the order the
    // client sends them; lets a screen's tests follow what it asked the service.
    void jsonPosted(const QUrl &url, const QJsonObject &params);
    // An exchange of this session has ended (answered, refused or aborted), whichever of its
    // connection managers carried it: a restart of the connections replaces the manager.
    void replyFinished(QNetworkReply *reply);

private:
    QNetworkRequest makeRequest(const QUrl &url, const Headers &headers) const;
    QNetworkReply *watch(QNetworkReply *reply, Completion completion, const Limits &limits);
    void makeManager();

    // Ended before the application when this is the shared session (see shared()); requests
    // after that are not sent.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Outlives each manager: the session's cookies survive a restart of the connections.
    QNetworkCookieJar *m_cookies = nullptr;
    // Where a connection goes: the address asked (a pinned host's address) and the TLS name.
    struct Origin
    {
        QString scheme;
        QString host;
        int port = 0;
        QString peerName;
        bool operator==(const Origin &o) const
        {
            return scheme == o.scheme && host == o.host && port == o.port && peerName == o.peerName;
        }
    };
    // The last hosts asked, the latest first; a path change reopens connections to them.
    static constexpr int RememberedOrigins = 4;
    void remember(const QNetworkRequest &request);
    std::vector<Origin> m_origins;
    QHash<QString, QHostAddress> m_pinned; // host names in lower case
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_retired;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_deadlineMs = DefaultDeadlineMs;
};
