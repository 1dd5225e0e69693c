/*
 * Builds the answers of the route handlers and turns them into HTTP responses. The factories fix
 * one of three shapes through two flags: an envelope, a plain JSON object when neither flag is
 * set, or raw bytes. Headers can then be added, shapedAs() can distort an envelope for a test, and
 * toResponse() serialises the result.
 */
#include "devservice/ServiceAnswer.h"

#include <QHttpServerResponse>
#include <QJsonDocument>

// A JSON null as retData is still written as "ret_data": null; only an undefined value leaves the
// key out.
ServiceAnswer ServiceAnswer::success(const QString &code, const QString &msg,
                                     const QJsonValue &retData)
{
    ServiceAnswer a;
    a.m_envelope = true;
    a.m_object.insert(QStringLiteral("code"), code);
    a.m_object.insert(QStringLiteral("msg"), msg);
    a.m_object.insert(QStringLiteral("ret"), 0);
    if (!retData.isUndefined())
        a.m_object.insert(QStringLiteral("ret_data"), retData);
    return a;
}

// The HTTP status stays 200, since only bytes() changes it; a client learns of the refusal from
// "ret" alone.
ServiceAnswer ServiceAnswer::refusal(const QString &code, const QString &msg)
{
    ServiceAnswer a;
    a.m_envelope = true;
    a.m_object.insert(QStringLiteral("code"), code);
    a.m_object.insert(QStringLiteral("msg"), msg);
    a.m_object.insert(QStringLiteral("ret"), 1);
    return a;
}

ServiceAnswer ServiceAnswer::json(const QJsonObject &object)
{
    ServiceAnswer a;
    a.m_object = object;
    return a;
}

ServiceAnswer ServiceAnswer::bytes(const QByteArray &mimeType, const QByteArray &body, int status)
{
    ServiceAnswer a;
    a.m_raw = true;
    a.m_mimeType = mimeType;
    a.m_body = body;
    a.m_status = status;
    return a;
}

ServiceAnswer ServiceAnswer::html(const QString &page, int status)
{
    return bytes("text/html; charset=utf-8", page.toUtf8(), status);
}

ServiceAnswer ServiceAnswer::notFound()
{
    return html(QStringLiteral("<!doctype html><title>404</title><p>404 Not Found</p>"), 404);
}

// Appends rather than replaces, so a name given twice is kept twice, as several Set-Cookie fields
// need. The returned reference is to this object, so a chain on a temporary must be copied within
// the same statement.
ServiceAnswer &ServiceAnswer::withHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
    return *this;
}

QString ServiceAnswer::summary() const
{
    if (m_raw)
        return QStringLiteral("%1 %2 %3 bytes")
            .arg(m_status)
            .arg(QString::fromLatin1(m_mimeType))
            .arg(m_body.size());
    if (!m_envelope)
        return QStringLiteral("json");
    // A "ret" that shapedAs() removed or turned into text shows as "-", for example "ret - code
    // 1".
    const QJsonValue ret = m_object.value(QStringLiteral("ret"));
    return QStringLiteral("ret %1 code %2")
        .arg(ret.isDouble() ? QString::number(ret.toInt()) : QStringLiteral("-"),
             m_object.value(QStringLiteral("code")).toString());
}

// Works on a copy and touches envelopes only; pages, images and plain JSON objects come back
// unchanged whatever is asked.
ServiceAnswer ServiceAnswer::shapedAs(OddAnswer odd) const
{
    if (!m_envelope || odd == OddAnswer::None)
        return *this;
    ServiceAnswer a = *this;
    switch (odd) {
    case OddAnswer::None:
        break;
    case OddAnswer::Overtop:
        a.m_object.insert(QStringLiteral("ret"), 1);
        a.m_object.insert(QStringLiteral("code"), QStringLiteral("overtop"));
        break;
    // Starts from a fresh refusal so that no "ret_data" survives, then carries the headers over,
    // which the new object would otherwise lack.
    case OddAnswer::Refused: {
        ServiceAnswer r =
            refusal(QStringLiteral("refused"), QStringLiteral("服务暂时拒绝了此操作"));
        r.m_headers = m_headers;
        return r;
    }
    case OddAnswer::RetTwo:
        a.m_object.insert(QStringLiteral("ret"), 2);
        break;
    case OddAnswer::NoRet:
        a.m_object.remove(QStringLiteral("ret"));
        break;
    case OddAnswer::RetAsText:
        a.m_object.insert(QStringLiteral("ret"), QStringLiteral("0"));
        break;
    case OddAnswer::NoPayload:
        a.m_object.remove(QStringLiteral("ret_data"));
        break;
    // The two HTML cases return a new answer, so headers set on the original, cookies included,
    // are dropped.
    case OddAnswer::NotJson:
        return html(QStringLiteral(
            "<!doctype html><title>502 Bad Gateway</title><h1>502 Bad Gateway</h1>"));
    case OddAnswer::ServerError:
        return html(QStringLiteral("<!doctype html><title>500 Internal Server Error</title>"), 500);
    }
    return a;
}

QHttpServerResponse ServiceAnswer::toResponse() const
{
    QByteArray mime = m_mimeType;
    QByteArray body = m_body;
    // Only raw answers carry their own type and body; for the others both members are empty and
    // are filled from the JSON object here.
    if (!m_raw) {
        mime = "application/json; charset=utf-8";
        body = QJsonDocument(m_object).toJson(QJsonDocument::Compact);
    }
    QHttpServerResponse response(mime, body, QHttpServerResponse::StatusCode(m_status));
    for (const auto &h : m_headers)
        response.addHeader(h.first, h.second);
    return response;
}
