/*
 * Judges an address against the newest records first and the time limit second, so an address that
 * breaks both limits is reported by its place in the history.
 */
#include "Client/AddressRepeatRule.h"

#include <QtGlobal>

AddressRepeatRule::AddressRepeatRule(int lastAddresses, int minutes)
    : m_last(qMax(1, lastAddresses)), m_minutes(qMax(0, minutes))
{}

AddressRepeatRule::Verdict AddressRepeatRule::judge(const QString &ip,
                                                    const QList<AddressRecord> &history,
                                                    const QDateTime &now) const
{
    if (ip.isEmpty())
        return Verdict::Unknown;
    // Records without an address (the lookup failed) are no address to compare with.
    QStringList newest;
    // Counts records, not distinct addresses: with m_last 2 and a history of A, B, B, the list is
    // B, B and A passes this check.
    for (auto it = history.crbegin(); it != history.crend() && newest.size() < m_last; ++it)
        if (!it->ip.isEmpty())
            newest << it->ip;
    if (!newest.isEmpty() && newest.first() == ip)
        return Verdict::SameAsLast;
    if (newest.contains(ip))
        return Verdict::WithinLast;
    if (m_minutes > 0) {
        // Widened to 64 bits before the multiplication, so a large minute count cannot overflow
        // int.
        const QDateTime since = now.addSecs(-qint64(m_minutes) * 60);
        for (const AddressRecord &r : history)
            if (r.ip == ip && r.lastHeld(now) >= since)
                return Verdict::WithinMinutes;
    }
    return Verdict::Fresh;
}
