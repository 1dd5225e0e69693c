/*
 * Talks to one service address over HTTP and turns each asynchronous answer into a plain Reply
 * value. A signed call runs from post through headers, which computes the signature, to
 * postWithHeaders and then wait; get and postForm go to wait with no signing headers. The requests
 * share one network manager, so a cookie set by one answer goes out with the next request. Paths
 * are appended to the base address as they stand, so the base has to end with a slash and the
 * paths must not begin with one.
 */
#include "ServiceClient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>

ServiceClient::ServiceClient(const QString &baseAddress, const QString &signingKey)
    : m_base(baseAddress), m_key(signingKey)
{
    // The manager owns the jar, so the cookies last as long as this client and are separate from
    // those of another client.
    m_network.setCookieJar(new QNetworkCookieJar(&m_network));
}

QHash<QByteArray, QByteArray> ServiceClient::headers(const ServiceClientSession &session,
                                                     qint64 timestamp) const
{
    const QByteArray ts = QByteArray::number(timestamp);
    const QByteArray unionId =
        QCryptographicHash::hash("installation-1", QCryptographicHash::Md5).toHex();
    // The fields stand in alphabetical order and the key follows the version with no separator:
    // key K ends the text with qs-version=1.0K. The guest text leaves out the session id, uid and
    // username.
    QByteArray text;
    if (session.sessionId.isEmpty()) {
        text =
            "qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform=ios&qs-timestamp=" + ts +
            "&qs-union-id=" + unionId + "&qs-version=" + "1.0" + m_key.toUtf8();
    } else {
        text = "qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform=ios&qs-session-id=" +
               session.sessionId.toUtf8() + "&qs-timestamp=" + ts +
               "&qs-uid=" + session.uid.toUtf8() + "&qs-union-id=" + unionId +
               "&qs-username=" + session.username.toUtf8() + "&qs-version=1.0" + m_key.toUtf8();
    }
    // Guests still send the three session headers, only empty. Adding to a non-null empty array
    // matters because setRawHeader drops a header whose value is null.
    return {
        {"qs-auth-name", "ov"},
        {"qs-platform", "ios"},
        {"qs-version", "1.0"},
        {"qs-union-id", unionId},
        {"qs-oem", "orvanedaili"},
        {"qs-session-id", QByteArray("") + session.sessionId.toUtf8()},
        {"qs-uid", QByteArray("") + session.uid.toUtf8()},
        {"qs-username", QByteArray("") + session.username.toUtf8()},
        {"qs-timestamp", ts},
        {"qs-language", "cn"},
        {"qs-sign", QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex()},
    };
}

ServiceClient::Reply ServiceClient::wait(QNetworkReply *reply)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    guard.start(10000);
    // A reply that has already finished will not emit finished again, so entering the loop for it
    // would cost the full ten seconds.
    if (!reply->isFinished())
        loop.exec();
    // After a timeout the reply is read as far as it got; with no status received, status is 0.
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (doc.isObject())
        r.json = doc.object();
    reply->deleteLater();
    return r;
}

ServiceClient::Reply ServiceClient::postWithHeaders(const QString &path, const QJsonObject &params,
                                                    const QHash<QByteArray, QByteArray> &headers)
{
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    return wait(m_network.post(request, QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

ServiceClient::Reply ServiceClient::post(const QString &path, const QJsonObject &params,
                                         const ServiceClientSession &session)
{
    return postWithHeaders(path, params, headers(session, QDateTime::currentSecsSinceEpoch()));
}

ServiceClient::Reply ServiceClient::get(const QString &pathAndQuery)
{
    return wait(m_network.get(QNetworkRequest(QUrl(m_base + pathAndQuery))));
}

ServiceClient::Reply ServiceClient::postForm(const QString &path, const QByteArray &form)
{
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    return wait(m_network.post(request, form));
}

ServiceClientSession ServiceClient::login(const QString &username, const QString &password)
{
    const Reply r =
        post(QStringLiteral("api/account/login"),
             {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    // A refused login has no such objects, so the result holds an empty session id and the uid 0;
    // callers check sessionId.
    const QJsonObject data = r.json.value(QStringLiteral("ret_data")).toObject();
    const QJsonObject info = data.value(QStringLiteral("info")).toObject();
    return {data.value(QStringLiteral("session_id")).toString(),
            QString::number(info.value(QStringLiteral("id")).toInteger()),
            info.value(QStringLiteral("username")).toString()};
}

QString ServiceClient::captchaCookie() const
{
    const auto cookies = m_network.cookieJar()->cookiesForUrl(QUrl(m_base));
    for (const QNetworkCookie &c : cookies)
        if (c.name() == "orv_captcha")
            return QString::fromLatin1(c.value());
    return {};
}
