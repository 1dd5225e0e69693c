// One request to the reference service, as the route handlers see it: headers, JSON
// parameters, query, cookies, and the account the signed headers proved.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>

class QHttpServerRequest;
struct ServiceAccount;
struct ServiceSession;

class ServiceRequest
{
public:
    ServiceRequest(const QHttpServerRequest &request, const QString &path);

    // Header fields by lower-case name. The one place that reads QHttpServerRequest headers,
    // whose type changes between Qt releases.
    static QHash<QByteArray, QByteArray> headersOf(const QHttpServerRequest &request);

    const QString &path() const { return m_path; }
    const QByteArray &method() const { return m_method; }
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
    QString cookie(const QString &name) const;
    QString query(const QString &key) const;
    const QUrlQuery &queryItems() const { return m_query; }
    QHostAddress remoteAddress() const { return m_remote; }
    // The caller's address as text, an IPv4 address mapped into IPv6 as the IPv4 one.
    QString peerAddress() const;
    QByteArray body() const { return m_body; }
    // A field of an HTML form posted to a page ("application/x-www-form-urlencoded").
    QString formValue(const QString &key) const;

    // False when a body was sent that is not one JSON object.
    bool bodyIsObject() const { return m_bodyIsObject; }
    const QJsonObject &params() const { return m_params; }
    bool hasParam(const QString &key) const { return m_params.contains(key); }
    // The parameter when it came as a JSON string, else empty.
    QString text(const QString &key) const;
    // The parameter as a whole number, sent either as a JSON number or as decimal text.
    std::optional<qint64> number(const QString &key) const;

    // Filled by the service after the signed headers of a session request were verified.
    QString sessionId;
    ServiceAccount *account = nullptr;

private:
    QString m_path;
    QByteArray m_method;
    QHash<QByteArray, QByteArray> m_headers;
    QUrlQuery m_query;
    QHostAddress m_remote;
    QByteArray m_body;
    QJsonObject m_params;
    bool m_bodyIsObject = true;
};
