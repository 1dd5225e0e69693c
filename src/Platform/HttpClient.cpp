#include "Platform/HttpClient.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrlQuery>

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient &HttpClient::shared()
{
    static HttpClient client;
    // The manager's network thread has to end while the application still exists: kept until
    // static destruction, it outlived the application, and a connection the in-process service
    // had just closed could crash that thread as the application went.
    static const bool endsWithTheApplication = [] {
        qAddPostRoutine([] { shared().m_manager.reset(); });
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

QNetworkRequest HttpClient::makeRequest(const QUrl &url, const Headers &headers) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    return request;
}

QNetworkReply *HttpClient::watch(QNetworkReply *reply, Completion completion)
{
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        reply->deleteLater();
        HttpResponse response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An aborted reply is closed already; reading it would only warn.
        response.body = reply->isOpen() ? reply->readAll() : QByteArray();
        response.error = reply->error();
        response.errorString = reply->errorString();
        if (response.error == QNetworkReply::OperationCanceledError && response.status == 0)
            response.errorString = tr("The request timed out.");
        if (completion)
            completion(response);
    });
    return reply;
}

QNetworkReply *HttpClient::postJson(const QUrl &url, const std::optional<QJsonObject> &params,
                                    const Headers &headers, Completion completion)
{
    if (!m_manager)
        return nullptr; // the application has ended
    QNetworkRequest request = makeRequest(url, headers);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body =
        params ? QJsonDocument(*params).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply *reply = watch(m_manager->post(request, body), std::move(completion));
    Q_EMIT jsonPosted(url, params.value_or(QJsonObject()));
    return reply;
}

QNetworkReply *HttpClient::postForm(const QUrl &url, const QVariantMap &params,
                                    const Headers &headers, Completion completion)
{
    if (!m_manager)
        return nullptr; // the application has ended
    QNetworkRequest request = makeRequest(url, headers);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrlQuery query;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    return watch(m_manager->post(request, query.toString(QUrl::FullyEncoded).toUtf8()),
                 std::move(completion));
}

QNetworkReply *HttpClient::postEmpty(const QUrl &url, const Headers &headers, Completion completion)
{
    if (!m_manager)
        return nullptr; // the application has ended
    return watch(m_manager->post(makeRequest(url, headers), QByteArray()), std::move(completion));
}

QNetworkReply *HttpClient::get(const QUrl &url, const Headers &headers, Completion completion)
{
    if (!m_manager)
        return nullptr; // the application has ended
    return watch(m_manager->get(makeRequest(url, headers)), std::move(completion));
}

QNetworkReply *HttpClient::postMultipart(const QUrl &url, const QVariantMap &params,
                                         const QList<FilePart> &files, const Headers &headers,
                                         Completion completion)
{
    if (!m_manager)
        return nullptr; // the application has ended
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
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(QString::fromUtf8(file.name), QString::fromUtf8(file.fileName)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBody(file.data);
        multi->append(part);
    }
    QNetworkReply *reply = m_manager->post(makeRequest(url, headers), multi);
    multi->setParent(reply); // the parts live as long as the upload
    return watch(reply, std::move(completion));
}
