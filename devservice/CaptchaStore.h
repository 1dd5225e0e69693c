// The captchas the service has handed out, each paired with its client by a cookie, and
// each good for one check.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

class CaptchaStore
{
public:
    static constexpr const char *kCookieName = "orv_captcha";
    static constexpr int kLifetimeSeconds = 600;
    static constexpr int kDigits = 4;

    struct Issued
    {
        QString cookie; // value of the cookie that pairs the picture with later requests
        QString code;
        QByteArray png;
    };

    explicit CaptchaStore(quint32 seed = 1);

    // A new captcha; a known cookie keeps its value and gets the new code.
    Issued issue(const QString &cookie, qint64 now);
    // True when answer is the code of the cookie's captcha; the captcha is spent either way.
    bool check(const QString &cookie, const QString &answer, qint64 now);
    // The code waiting under a cookie (for tests), empty when none.
    QString codeFor(const QString &cookie) const;
    QString lastCode() const { return m_lastCode; }

private:
    struct Entry
    {
        QString code;
        qint64 issuedAt = 0;
    };
    QHash<QString, Entry> m_entries;
    QRandomGenerator m_random;
    QString m_lastCode;
};
