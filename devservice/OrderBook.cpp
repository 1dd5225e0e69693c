/*
 * Keeps orders in two hashes, unpaid and paid, keyed by order number. Paying moves an order from
 * the first to the second and credits the account found by its uid, which gets its own copy of the
 * order. The pointers and references handed out lead into these hashes, so use them before the
 * next order is created or paid.
 */
#include "devservice/OrderBook.h"

#include "devservice/AccountStore.h"

#include <QDateTime>

OrderBook::OrderBook(AccountStore &accounts) : m_accounts(accounts) {}

const ServiceOrder &OrderBook::create(qint64 uid, const PackageCatalogue::Package &package,
                                      int price, qint64 now)
{
    ServiceOrder o;
    o.orderId =
        QStringLiteral("ORV%1%2")
            .arg(QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMddHHmmss")))
            .arg(++m_counter, 4, 10, QLatin1Char('0'));
    o.uid = uid;
    o.packageId = package.id;
    o.packageName = package.name;
    o.money = QString::number(price);
    o.hours = package.days * 24.0;
    o.createTime = now;
    return *m_pending.insert(o.orderId, o);
}

const ServiceOrder *OrderBook::order(const QString &orderId) const
{
    auto it = m_pending.constFind(orderId);
    if (it != m_pending.constEnd())
        return &*it;
    it = m_paid.constFind(orderId);
    return it != m_paid.constEnd() ? &*it : nullptr;
}

bool OrderBook::pay(const QString &orderId, const QString &payType, qint64 now)
{
    const auto it = m_pending.find(orderId);
    if (it == m_pending.end())
        return false;
    ServiceAccount *account = m_accounts.find(it->uid);
    if (!account)
        return false;
    // Copied first, because the erase below makes the iterator unusable.
    ServiceOrder o = *it;
    m_pending.erase(it);
    o.paid = true;
    o.payType = payType;
    o.createTime = now;
    account->orders << o;
    account->paid = true;
    account->vip = true;
    account->superVip = true;
    account->totalHours += o.hours;
    account->lastHours += o.hours;
    // Counts from the later of the old expiry and now, so time still left is kept. A 30-day
    // package adds 720 hours, or 2592000 seconds.
    account->superVipUntil = std::max(account->superVipUntil, now) + qint64(o.hours * 3600);
    m_paid.insert(o.orderId, o);
    return true;
}
