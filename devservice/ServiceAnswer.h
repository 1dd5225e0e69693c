// What a route of the reference service answers: the service's JSON envelope (code, msg,
// ret, ret_data), or a page, an image or a plain JSON object.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

class QHttpServerResponse;

// Odd answers a test can switch on for one operation, to see how the client copes.
enum class OddAnswer {
    None,
    Overtop,     // ret 1 with code "overtop", the rest of the answer unchanged
    Refused,     // ret 1 with code "refused" and a message, no payload
    RetTwo,      // ret 2
    NoRet,       // the envelope without "ret"
    RetAsText,   // "ret" as the JSON string "0"
    NotJson,     // an HTML error page with status 200
    ServerError, // an HTML error page with status 500
    NoPayload,   // the envelope as it is, without "ret_data"
};

class ServiceAnswer
{
public:
    // ret 0: the operation succeeded; retData is left out when undefined.
    static ServiceAnswer success(const QString &code, const QString &msg,
                                 const QJsonValue &retData = QJsonValue(QJsonValue::Undefined));
    // ret 1: the service refuses; msg is shown to the user as it stands.
    static ServiceAnswer refusal(const QString &code, const QString &msg);
    static ServiceAnswer json(const QJsonObject &object);
    static ServiceAnswer bytes(const QByteArray &mimeType, const QByteArray &body,
                               int status = 200);
    static ServiceAnswer html(const QString &page, int status = 200);
    static ServiceAnswer notFound();

    ServiceAnswer &withHeader(const QByteArray &name, const QByteArray &value);

    bool isEnvelope() const { return m_envelope; }
    const QJsonObject &object() const { return m_object; }
    int status() const { return m_status; }
    // A short text for the request log: "ret 0 code 1", "image/png 812 bytes".
    QString summary() const;

    ServiceAnswer shapedAs(OddAnswer odd) const;
    QHttpServerResponse toResponse() const;

private:
    bool m_envelope = false;
    QJsonObject m_object;
    QByteArray m_mimeType;
    QByteArray m_body;
    int m_status = 200;
    bool m_raw = false;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};
