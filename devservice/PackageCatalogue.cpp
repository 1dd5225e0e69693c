/*
 * Holds a fixed list of packages, filled once by the constructor, and answers three questions
 * about it: what to offer a client, which package has an id, and what it costs with a coupon.
 * Prices are whole yuan throughout. The list does not change afterwards, so a package pointer
 * stays good as long as the catalogue lives.
 */
#include "devservice/PackageCatalogue.h"

#include <QJsonObject>

PackageCatalogue::PackageCatalogue()
{
    m_packages = {
        {301, QStringLiteral("ORV_M"), QStringLiteral("月卡"),
         QStringLiteral("30天不限流量，全部线路任意切换|适合短期使用"), QStringLiteral("month"), 30,
         30, 45, 1},
        {302, QStringLiteral("ORV_S"), QStringLiteral("季卡"),
         QStringLiteral("90天不限流量，全部线路任意切换|比月卡省15元"), QStringLiteral("season"),
         90, 75, 135, 2},
        {303, QStringLiteral("ORV_Y"), QStringLiteral("年卡"),
         QStringLiteral("365天不限流量，专属优质线路|最划算的选择"), QStringLiteral("year"), 365,
         240, 540, 3},
    };
}

QJsonArray PackageCatalogue::packagesJson(const QString &origin) const
{
    QJsonArray list;
    // Other origins get an empty array rather than an error.
    if (origin != QLatin1String("3"))
        return list;
    for (const Package &p : m_packages) {
        list.append(QJsonObject{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("code"), p.code},
            {QStringLiteral("pak_type"), QStringLiteral("time")},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("is_show"), QStringLiteral("1")},
            {QStringLiteral("show_num"), QStringLiteral("1")},
            {QStringLiteral("show_terminal"), QStringLiteral("pc")},
            {QStringLiteral("desc"), p.desc},
            {QStringLiteral("type"), p.type},
            {QStringLiteral("value"), p.days},
            {QStringLiteral("show_price"), QString::number(p.price)},
            {QStringLiteral("origin_price"), QString::number(p.originPrice)},
            {QStringLiteral("price"), QString::number(p.price)},
            {QStringLiteral("status"), 1},
            {QStringLiteral("sort"), p.sort},
        });
    }
    return list;
}

const PackageCatalogue::Package *PackageCatalogue::package(qint64 id) const
{
    for (const Package &p : m_packages)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Trims and upper-cases the coupon first, so " orvane5 " counts as ORVANE5. The fixed discounts
// stop at 1 yuan, so a price never reaches zero: 30 with ORVANE10 gives 20.
std::optional<int> PackageCatalogue::price(const Package &package, const QString &coupon) const
{
    const QString c = coupon.trimmed().toUpper();
    if (c.isEmpty())
        return package.price;
    if (c == QLatin1String("ORVANE5"))
        return std::max(1, package.price - 5);
    if (c == QLatin1String("ORVANE10"))
        return std::max(1, package.price - 10);
    // Halves only the yearly package, 240 to 120. With another package the code falls through and
    // is reported like an unknown coupon.
    if (c == QLatin1String("HALFYEAR") && package.type == QLatin1String("year"))
        return package.price / 2;
    return std::nullopt;
}
