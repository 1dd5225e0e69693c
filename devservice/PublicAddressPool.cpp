/*
 * Simulates the address, place and carrier that a lookup reports. advance draws new values from a
 * seeded generator, placeAt changes only the place, and reachLine changes only the address, and
 * only for a line pinned beforehand.
 */
#include "devservice/PublicAddressPool.h"

PublicAddressPool::PublicAddressPool(quint32 seed)
    : m_random(seed ^ 0xadd7e55U), m_address(QStringLiteral("203.0.113.10")),
      m_province(QStringLiteral("北京")), m_city(QStringLiteral("海淀")),
      m_isp(QStringLiteral("电信"))
{}

void PublicAddressPool::advance(const QStringList &provinces,
                                const std::function<QStringList(const QString &)> &cities)
{
    static const char *const ranges[] = {"192.0.2.", "198.51.100.", "203.0.113."};
    static const char *const carriers[] = {"电信", "联通", "移动"};
    QString next;
    for (int attempt = 0; attempt < 8 && (next.isEmpty() || next == m_address); ++attempt)
        next = QString::fromLatin1(ranges[m_random.bounded(3)]) +
               QString::number(m_random.bounded(1, 255));
    m_address = next;
    m_isp = QString::fromUtf8(carriers[m_random.bounded(3)]);
    if (!provinces.isEmpty()) {
        m_province = provinces.at(m_random.bounded(int(provinces.size())));
        const QStringList list = cities(m_province);
        // A province without cities stands in as its own city. With no provinces at all, the old
        // place stays.
        m_city = list.isEmpty() ? m_province : list.at(m_random.bounded(int(list.size())));
    }
}

void PublicAddressPool::placeAt(const QString &province, const QString &city)
{
    m_province = province;
    m_city = city;
}

void PublicAddressPool::reachLine(const QString &ipNum)
{
    const auto it = m_pinned.constFind(ipNum);
    if (it != m_pinned.cend())
        m_address = *it;
}
