/*
 * Issues captcha codes under a cookie and takes each away at its first check, so a wrong answer
 * also calls for a new issue. Codes and pictures draw on the seeded generator, new cookie values
 * on the system's.
 */
#include "devservice/CaptchaStore.h"

#include "devservice/CaptchaImage.h"

#include <QRegularExpression>

CaptchaStore::CaptchaStore(quint32 seed) : m_random(seed ^ 0x5eedc0deU) {}

CaptchaStore::Issued CaptchaStore::issue(const QString &cookie, qint64 now)
{
    // Forget captchas nobody answered, so the table stays small.
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->issuedAt > kLifetimeSeconds ? m_entries.erase(it) : std::next(it);

    Issued issued;
    issued.cookie = cookie;
    static const QRegularExpression ownValue(QStringLiteral("^[0-9a-f]{16,64}$"));
    if (!ownValue.match(issued.cookie).hasMatch()) {
        // Cookie values are random, so one client cannot guess another's captcha.
        issued.cookie = QString::number(QRandomGenerator::system()->generate64(), 16) +
                        QString::number(QRandomGenerator::system()->generate64(), 16);
    }
    // The code is built as text, so leading zeros count: "0042" is not "42".
    for (int i = 0; i < kDigits; ++i)
        issued.code += QChar(u'0' + m_random.bounded(10));
    issued.png = CaptchaImage::png(issued.code, m_random);
    // A second issue under the same cookie replaces the earlier code.
    m_entries.insert(issued.cookie, Entry{issued.code, now});
    m_lastCode = issued.code;
    return issued;
}

bool CaptchaStore::check(const QString &cookie, const QString &answer, qint64 now)
{
    const auto it = m_entries.constFind(cookie);
    if (cookie.isEmpty() || it == m_entries.constEnd())
        return false;
    // Copied first, because remove would leave the iterator dangling. Removing before comparing
    // spends the captcha whatever the outcome.
    const Entry entry = *it;
    m_entries.remove(cookie);
    return now - entry.issuedAt <= kLifetimeSeconds && !answer.isEmpty() && answer == entry.code;
}

QString CaptchaStore::codeFor(const QString &cookie) const
{
    return m_entries.value(cookie).code;
}
