/*
 * Copies what the handlers need out of a Qt request once, in the constructor, and answers lookups
 * from those copies. The body is kept raw for formValue() and, when it parses as a JSON object,
 * also as parameters for text() and number(). Lookups report a missing value as empty or nullopt.
 */
#include "devservice/ServiceRequest.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QNetworkCookie>

#include <cmath>

ServiceRequest::ServiceRequest(const QHttpServerRequest &request, const QString &path)
    : m_path(path), m_headers(headersOf(request)), m_query(request.query()),
      m_remote(request.remoteAddress()), m_body(request.body())
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        m_method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        m_method = "POST";
        break;
    default:
        m_method = "OTHER";
        break;
    }
    // An empty or blank body leaves m_bodyIsObject true with no parameters, so a plain GET counts
    // as well formed. A body such as "[1]" is valid JSON but clears the flag.
    if (!m_body.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(m_body, &error);
        m_bodyIsObject = error.error == QJsonParseError::NoError && doc.isObject();
        if (m_bodyIsObject)
            m_params = doc.object();
    }
}

QHash<QByteArray, QByteArray> ServiceRequest::headersOf(const QHttpServerRequest &request)
{
    QHash<QByteArray, QByteArray> headers;
    const auto list = request.headers();
    // Names are stored in lower case because header() and hasHeader() lower theirs before looking
    // up. When a field repeats, the last one in the list wins.
    for (const auto &field : list)
        headers.insert(field.first.toLower(), field.second);
    return headers;
}

bool ServiceRequest::hasHeader(const QByteArray &name) const
{
    return m_headers.contains(name.toLower());
}

QByteArray ServiceRequest::header(const QByteArray &name) const
{
    return m_headers.value(name.toLower());
}

QString ServiceRequest::cookie(const QString &name) const
{
    // parseCookies() reads the Set-Cookie form, where anything after the first ";" is an
    // attribute. Each pair is therefore parsed alone; otherwise "a=1; b=2" would yield only a.
    const QList<QByteArray> parts = header("cookie").split(';');
    for (const QByteArray &part : parts) {
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(part.trimmed());
        for (const QNetworkCookie &c : cookies)
            if (QString::fromLatin1(c.name()) == name)
                return QString::fromLatin1(c.value());
    }
    return {};
}

QString ServiceRequest::query(const QString &key) const
{
    return m_query.queryItemValue(key, QUrl::FullyDecoded);
}

QString ServiceRequest::formValue(const QString &key) const
{
    // Forms write a space as "+", which URL queries leave as it is.
    QByteArray body = m_body;
    // This must come before decoding: "a+b%2B" becomes "a%20b%2B" and then "a b+", so a plus sign
    // the user typed survives.
    body.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(body)).queryItemValue(key, QUrl::FullyDecoded);
}

QString ServiceRequest::text(const QString &key) const
{
    const QJsonValue v = m_params.value(key);
    return v.isString() ? v.toString() : QString();
}

std::optional<qint64> ServiceRequest::number(const QString &key) const
{
    const QJsonValue v = m_params.value(key);
    if (v.isDouble()) {
        // Only whole numbers a double holds exactly; converting a larger one is undefined.
        constexpr double exact = 9007199254740992.0; // 2^53
        // The range is checked before the cast; 5.0 gives 5, while 1.5 gives nullopt.
        const double d = v.toDouble();
        if (d >= -exact && d <= exact && d == std::trunc(d))
            return qint64(d);
        return std::nullopt;
    }
    // Text is parsed as an integer directly, so "9007199254740993", which a double cannot hold,
    // still comes through exactly.
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString ServiceRequest::peerAddress() const
{
    bool mapped = false;
    // The flag is also set for a plain IPv4 address, so only other IPv6 addresses take the second
    // branch.
    const QHostAddress v4(m_remote.toIPv4Address(&mapped));
    return mapped ? v4.toString() : m_remote.toString();
}
