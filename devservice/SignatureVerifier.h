// Checks the eleven "qs-" headers of an API request and its MD5 signature, in the guest
// form (no session fields) or the session form, against the shared signing key.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class SignatureVerifier
{
public:
    struct Verdict
    {
        bool accepted = false;
        QString code; // why a request was refused: "header_missing", "header_invalid", "timestamp",
                      // "sign"
        QString msg;  // the refusal as the user reads it
        bool sessionForm = false;
        QString sessionId;
        QString uid;
        QString username;
    };

    // windowSeconds: how far "qs-timestamp" may lie from the service's clock.
    explicit SignatureVerifier(const QString &signingKey = {}, int windowSeconds = 300);
    void setSigningKey(const QString &signingKey) { m_key = signingKey; }

    // headers: lower-case names to raw values; now: the service's Unix time in seconds.
    Verdict verify(const QHash<QByteArray, QByteArray> &headers, qint64 now) const;

    // The text that is signed: the name=value pairs of the form's headers in ascending order
    // of the names, joined with "&", followed by the key.
    static QByteArray signatureText(const QHash<QByteArray, QByteArray> &headers, bool sessionForm,
                                    const QString &key);
    static const QList<QByteArray> &headerNames();

private:
    QString m_key;
    int m_window;
};
