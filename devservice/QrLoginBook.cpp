/*
 * Tracks login codes from issue to use in one hash. A code is issued, polled, confirmed with an
 * account id and finally spent. Callers should poll before reading the confirmed id, since only
 * polling and confirming check the age, and spend the code once the login is done.
 */
#include "devservice/QrLoginBook.h"

#include <QRandomGenerator>

QString QrLoginBook::issue(qint64 now)
{
    // Clears out expired codes at each issue, so abandoned ones do not pile up.
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->issuedAt > kLifetimeSeconds ? m_entries.erase(it) : std::next(it);
    const QString id = QStringLiteral("qr%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                  QLatin1Char('0'));
    m_entries.insert(id, Entry{now, 0, 0});
    m_last = id;
    return id;
}

QrLoginBook::State QrLoginBook::poll(const QString &senceId, qint64 now)
{
    const auto it = m_entries.find(senceId);
    if (it == m_entries.end())
        return State::Unknown;
    // A code is still good at exactly 300 seconds and expires at 301.
    if (now - it->issuedAt > kLifetimeSeconds) {
        m_entries.erase(it);
        return State::Unknown;
    }
    ++it->polls;
    return it->uid ? State::Confirmed : State::Waiting;
}

int QrLoginBook::polls(const QString &senceId) const
{
    return m_entries.value(senceId).polls;
}

bool QrLoginBook::confirm(const QString &senceId, qint64 uid, qint64 now)
{
    const auto it = m_entries.find(senceId);
    if (it == m_entries.end() || now - it->issuedAt > kLifetimeSeconds || uid == 0)
        return false;
    it->uid = uid;
    return true;
}

qint64 QrLoginBook::confirmedUid(const QString &senceId) const
{
    return m_entries.value(senceId).uid;
}

void QrLoginBook::spend(const QString &senceId)
{
    m_entries.remove(senceId);
}
