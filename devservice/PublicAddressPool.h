// The public address the lookup reports: one from the documentation ranges, changed after
// every account check that allows a tunnel, so the client sees its address change.
#pragma once

#include <QHash>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>

class PublicAddressPool
{
public:
    explicit PublicAddressPool(quint32 seed = 1);

    QString address() const { return m_address; }
    QString province() const { return m_province; }
    QString city() const { return m_city; }
    QString isp() const { return m_isp; }

    // A new address, never the same as the one before; province and city from the places given.
    void advance(const QStringList &provinces,
                 const std::function<QStringList(const QString &)> &cities);
    // The same address, located where the tunnel now leaves (the connected line's city).
    void placeAt(const QString &province, const QString &city);
    // A line whose exit keeps one address (a static exit): once a tunnel leads to ipNum, the
    // lookup reports address, however often the line is connected to.
    void pin(const QString &ipNum, const QString &address) { m_pinned.insert(ipNum, address); }
    // A tunnel came up to the line at ipNum: a pinned line gives its address.
    void reachLine(const QString &ipNum);

private:
    QRandomGenerator m_random;
    QString m_address;
    QString m_province;
    QString m_city;
    QString m_isp;
    QHash<QString, QString> m_pinned; // line ip_num -> the address its exit keeps
};
