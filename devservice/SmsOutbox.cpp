/*
 * Keeps one waiting code per phone in memory until a matching redeem removes it or a new send
 * replaces it.
 */
#include "devservice/SmsOutbox.h"

SmsOutbox::SmsOutbox(quint32 seed) : m_random(seed ^ 0x5a5a1234U) {}

QString SmsOutbox::send(const QString &phone, qint64 now)
{
    const QString code =
        QStringLiteral("%1").arg(m_random.bounded(1000000), 6, 10, QLatin1Char('0'));
    m_codes.insert(phone, Entry{code, now});
    return code;
}

bool SmsOutbox::redeem(const QString &phone, const QString &code, qint64 now)
{
    const auto it = m_codes.constFind(phone);
    // An age of exactly 300 seconds still passes. A wrong or late try leaves the entry in place.
    if (it == m_codes.constEnd() || now - it->sentAt > kLifetimeSeconds || code.isEmpty() ||
        it->code != code)
        return false;
    m_codes.remove(phone);
    return true;
}

QString SmsOutbox::lastCode(const QString &phone) const
{
    return m_codes.value(phone).code;
}
