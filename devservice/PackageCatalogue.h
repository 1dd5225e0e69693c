// The time packages the service sells, their coupons, and the price of a purchase.
#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

class PackageCatalogue
{
public:
    struct Package
    {
        qint64 id = 0;
        QString code;
        QString name;
        QString desc; // "summary|details"; the client shows the part before "|"
        QString type; // "month", "season", "year"
        int days = 0;
        int price = 0; // yuan
        int originPrice = 0;
        int sort = 0;
    };

    PackageCatalogue();

    // The packages offered to one kind of client ("pak_origin"; "3" is the desktop client).
    QJsonArray packagesJson(const QString &origin) const;
    const Package *package(qint64 id) const;
    const QList<Package> &packages() const { return m_packages; }

    // The price in yuan with a coupon applied; nothing when the coupon is not known.
    // An empty coupon is no coupon.
    std::optional<int> price(const Package &package, const QString &coupon) const;

private:
    QList<Package> m_packages;
};
