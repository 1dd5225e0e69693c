// Signs and posts every request to the service, and dispatches its answer.
#include "Network/ApiTransport.h"

#include "Network/LogRedaction.h"
#include "Network/LoginSession.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "Storage/Settings.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>

// The threshold is info, so the qCDebug lines of this category stay silent until a logging rule
// turns them on.
Q_LOGGING_CATEGORY(lcApiTransport, "orvaneip.network", QtInfoMsg)

namespace {

// These values are sent as headers, but the signature texts below spell most of them out again as
// literals. A change here must be made there too, or the signature no longer covers what is sent.
const QString AuthName = QStringLiteral("ov");
const QString Platform = QStringLiteral("ios");
const QString Version = QStringLiteral("1.0");
const QString Oem = QStringLiteral("orvanedaili");
const QString Language = QStringLiteral("cn");

// A header value as sent: an empty value is still sent (a null one would drop the header).
QByteArray wire(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // A null QString converts to a null array; guestHeaders depends on this step for its three
    // session fields.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

// The seven headers that both sets share. guestHeaders and sessionHeaders each add session id,
// user id, user name and signature, which makes eleven.
ApiTransport::Headers commonHeaders(const QString &timestamp, const QString &unionId)
{
    return {
        {"qs-auth-name", AuthName.toUtf8()},
        {"qs-platform", Platform.toUtf8()},
        {"qs-version", Version.toUtf8()},
        {"qs-union-id", unionId.toUtf8()},
        {"qs-oem", Oem.toUtf8()},
        {"qs-timestamp", timestamp.toUtf8()},
        {"qs-language", Language.toUtf8()},
    };
}

} // namespace

ApiTransport &ApiTransport::share()
{
    static ApiTransport instance;
    return instance;
}

QString ApiTransport::secuKey() const
{
    return ServiceSettings::current().signingKey;
}

QString ApiTransport::timestamp()
{
    return timestamp(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

QString ApiTransport::timestamp(double secondsSince1970)
{
    // Milliseconds as the plain decimal text of a double; its first ten characters are the
    // whole seconds.
    const double milliseconds = secondsSince1970 * 1000.0;
    // Cuts rather than rounds: 1700000000.5 seconds become "1700000000500.000000", and the first
    // ten characters are "1700000000". This holds while the seconds have ten digits, that is from
    // 1000000000 on.
    return QString::number(milliseconds, 'f', 6).left(10);
}

QString ApiTransport::unionId(const QString &installationId)
{
    return Encryption::md5String(installationId);
}

QString ApiTransport::guestSignatureText(const QString &timestamp, const QString &unionId,
                                         const QString &key)
{
    // The pairs stand in alphabetical order of their names, and the key follows the version
    // without a separator. The session fields are absent here, although guestHeaders sends them as
    // empty headers.
    return QStringLiteral("qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform=ios"
                          "&qs-timestamp=") +
           timestamp + QStringLiteral("&qs-union-id=") + unionId + QStringLiteral("&qs-version=") +
           Version + key;
}

QString ApiTransport::sessionSignatureText(const QString &sessionId, const QString &timestamp,
                                           const QString &uid, const QString &unionId,
                                           const QString &username, const QString &key)
{
    // The guest text with session id, user id and user name put in at their alphabetical places.
    // Order and spelling are part of the signature, since any other text gives another MD5.
    return QStringLiteral("qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform=ios"
                          "&qs-session-id=") +
           sessionId + QStringLiteral("&qs-timestamp=") + timestamp + QStringLiteral("&qs-uid=") +
           uid + QStringLiteral("&qs-union-id=") + unionId + QStringLiteral("&qs-username=") +
           username + QStringLiteral("&qs-version=1.0") + key;
}

ApiTransport::Headers ApiTransport::guestHeaders(const QString &timestamp, const QString &unionId,
                                                 const QString &key)
{
    Headers headers = commonHeaders(timestamp, unionId);
    headers.insert("qs-session-id", wire(QString()));
    headers.insert("qs-uid", wire(QString()));
    headers.insert("qs-username", wire(QString()));
    // Signs the same timestamp and union id that went into the headers above; two separate
    // readings of the clock could differ by a second and break the match.
    headers.insert("qs-sign",
                   Encryption::md5String(guestSignatureText(timestamp, unionId, key)).toUtf8());
    return headers;
}

ApiTransport::Headers ApiTransport::sessionHeaders(const QString &sessionId, const QString &uid,
                                                   const QString &username,
                                                   const QString &timestamp, const QString &unionId,
                                                   const QString &key)
{
    Headers headers = commonHeaders(timestamp, unionId);
    headers.insert("qs-session-id", wire(sessionId));
    headers.insert("qs-uid", wire(uid));
    headers.insert("qs-username", wire(username));
    headers.insert("qs-sign", Encryption::md5String(sessionSignatureText(sessionId, timestamp, uid,
                                                                         unionId, username, key))
                                  .toUtf8());
    return headers;
}

ApiTransport::Headers ApiTransport::getHeaderSign() const
{
    return guestHeaders(timestamp(), unionId(Settings::installationId()), secuKey());
}

ApiTransport::Headers ApiTransport::getLoginHeaderSign() const
{
    // Without a session the id is an empty string. The timestamp is read once here and serves both
    // the header and the signature.
    return sessionHeaders(LoginSession::share().session().value_or(QString()),
                          Settings::text(Settings::Uid), LoginSession::share().accountName(),
                          timestamp(), unionId(Settings::installationId()), secuKey());
}

ApiTransport::Outcome ApiTransport::dispatch(const ReplyEnvelope &record)
{
    // An absent ret equals neither 0 nor 1 and so ends in None.
    if (record.ret == 0)
        return Outcome::Success;
    if (record.ret == 1)
        return record.code == QStringLiteral("overtop") ? Outcome::Success : Outcome::Fail;
    return Outcome::None;
}

void ApiTransport::post(const QString &url, const std::optional<QJsonObject> &params,
                        HttpClient::Completion completion)
{
    // The session of the moment decides: a request started before a login answer is a guest's.
    const Headers headers =
        LoginSession::share().isLoggedIn() ? getLoginHeaderSign() : getHeaderSign();
    // Redacted once and captured, so that both log lines show the same text and the raw URL goes
    // only to the HTTP client.
    const QString logged = LogRedaction::url(url);
    qCDebug(lcApiTransport) << "POST" << logged;
    HttpClient::shared().postJson(
        QUrl(url), params, headers,
        [logged, completion = std::move(completion)](const HttpResponse &response) {
            qCDebug(lcApiTransport) << "answer" << response.status << "for" << logged;
            completion(response);
        });
}

void ApiTransport::noteRefusal(const QString &code)
{
    // The login state is read when the answer arrives. Once the session has been dropped, further
    // "timeout" refusals emit nothing, so several requests failing together need not repeat the
    // signal.
    if (code == QLatin1String("timeout") && LoginSession::share().isLoggedIn())
        Q_EMIT sessionExpired();
}

RequestError ApiTransport::transportError(const HttpResponse &response)
{
    RequestError e;
    e.kind = RequestError::Transport;
    // The client's description may quote the URL; it is shown and printed, so no token in it.
    e.description = LogRedaction::text(response.errorString);
    // Status and network error are both kept, so the caller can tell an HTTP refusal from a
    // connection that failed.
    e.httpStatus = response.status;
    e.networkError = response.error;
    return e;
}

RequestError ApiTransport::decodingError(const QString &description)
{
    RequestError e;
    e.kind = RequestError::Decoding;
    e.description = description;
    // Set rather than copied: request builds this error only after response.ok() held, when the
    // body could not be read as the expected record.
    e.httpStatus = 200;
    return e;
}
