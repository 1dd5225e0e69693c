// The client's one HTTP session: JSON, form and multipart POSTs and GETs, with completion
// handlers on the main thread. Cookies persist for the session (the captcha is paired by one).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

struct HttpResponse
{
    // NoError only when the exchange completed with a 2xx status.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString; // a description fit to show the user
    int status = 0;      // HTTP status code, 0 when no answer came
    QByteArray body;

    bool ok() const { return error == QNetworkReply::NoError; }
};

class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Headers = QHash<QByteArray, QByteArray>;
    using Completion = std::function<void(const HttpResponse &)>;

    // The transfer time-out a request gets unless the caller sets one: the platform default
    // the service calls rely on.
    static constexpr int DefaultTimeoutMs = 60000;

    explicit HttpClient(QObject *parent = nullptr);

    // The shared session of the process.
    static HttpClient &shared();

    // POST of params as a JSON object (no body when params is empty and absent).
    QNetworkReply *postJson(const QUrl &url, const std::optional<QJsonObject> &params,
                            const Headers &headers, Completion completion);
    // POST of params URL-encoded as a form body.
    QNetworkReply *postForm(const QUrl &url, const QVariantMap &params, const Headers &headers,
                            Completion completion);
    // POST with an empty body.
    QNetworkReply *postEmpty(const QUrl &url, const Headers &headers, Completion completion);
    // GET, the body taken as raw bytes.
    QNetworkReply *get(const QUrl &url, const Headers &headers, Completion completion);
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
                                 Completion completion);

    // Whether url is an http or https address with a host: the only kind of address the
    // client fetches pictures from when the service names one (never a local file).
    static bool isWebAddress(const QUrl &url);

    void setTransferTimeout(int ms) { m_timeoutMs = ms; }
    int transferTimeout() const { return m_timeoutMs; }
    QNetworkAccessManager &manager() { return *m_manager; }

Q_SIGNALS:
    // A JSON POST has been handed to the network (its URL and parameters), in the order the
    // client sends them; lets a screen's tests follow what it asked the service.
    void jsonPosted(const QUrl &url, const QJsonObject &params);

private:
    QNetworkRequest makeRequest(const QUrl &url, const Headers &headers) const;
    QNetworkReply *watch(QNetworkReply *reply, Completion completion);

    // Ended before the application when this is the shared session (see shared()); requests
    // after that are not sent.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    int m_timeoutMs = DefaultTimeoutMs;
};
