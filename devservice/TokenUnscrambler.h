// Turns the session token of the account check and the web links back into the session id,
// with the token key and filler the service shares with its clients.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TokenUnscrambler
{
public:
    TokenUnscrambler(const QString &tokenKey = {}, const QString &filler = {});
    void setKeys(const QString &tokenKey, const QString &filler);

    // The session id inside a token, or nothing when the token was not made with this token
    // key and filler. Line breaks in the token are ignored.
    std::optional<QString> sessionId(const QString &token) const;

private:
    bool carriesFiller(const QByteArray &compactToken) const;

    QString m_key;
    QString m_filler;
};
