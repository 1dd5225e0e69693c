// A small client of the reference service for its tests: signs requests on its own, from the
// text of the signing rule, and waits for each answer in a bounded event loop.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>

struct ServiceClientSession
{
    QString sessionId;
    QString uid;
    QString username;
};

class ServiceClient
{
public:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        QJsonObject json; // empty when the body is not a JSON object
    };

    ServiceClient(const QString &baseAddress, const QString &signingKey);

    // The eleven headers, guest form when session is empty; timestamp in Unix seconds.
    QHash<QByteArray, QByteArray> headers(const ServiceClientSession &session,
                                          qint64 timestamp) const;
    Reply post(const QString &path, const QJsonObject &params,
               const ServiceClientSession &session = {});
    Reply postWithHeaders(const QString &path, const QJsonObject &params,
                          const QHash<QByteArray, QByteArray> &headers);
    Reply get(const QString &pathAndQuery);
    Reply postForm(const QString &path, const QByteArray &form);
    // Logs in and returns the session the answer carries.
    ServiceClientSession login(const QString &username, const QString &password);
    // The captcha cookie this client holds, empty when none.
    QString captchaCookie() const;

    QNetworkAccessManager &network() { return m_network; }

private:
    Reply wait(class QNetworkReply *reply);

    QString m_base;
    QString m_key;
    QNetworkAccessManager m_network;
};
