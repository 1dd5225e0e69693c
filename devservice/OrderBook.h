// Orders of time packages: created by the checkout, paid on the payment pages, and then
// credited to the account.
#pragma once

#include "devservice/PackageCatalogue.h"
#include "devservice/ServiceOrder.h"

#include <QHash>
#include <QString>

class AccountStore;

class OrderBook
{
public:
    explicit OrderBook(AccountStore &accounts);

    // A new unpaid order; its number is unique within the service's run.
    const ServiceOrder &create(qint64 uid, const PackageCatalogue::Package &package, int price,
                               qint64 now);
    const ServiceOrder *order(const QString &orderId) const;
    // Marks the order paid and credits its time to the account; false when the order is not
    // known or already paid.
    bool pay(const QString &orderId, const QString &payType, qint64 now);

private:
    AccountStore &m_accounts;
    QHash<QString, ServiceOrder> m_pending;
    QHash<QString, ServiceOrder> m_paid;
    int m_counter = 0;
};
