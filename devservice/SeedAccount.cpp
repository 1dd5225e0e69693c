/*
 * Builds the accounts a reference service starts with: the fixed demo pair, or one parsed from a
 * short text.
 */
#include "devservice/SeedAccount.h"

QList<SeedAccount> SeedAccount::demoAccounts()
{
    SeedAccount demo;
    demo.username = QStringLiteral("demo01");
    demo.password = QStringLiteral("demo123456");
    demo.phone = QStringLiteral("13800138000");
    demo.wechatName = QStringLiteral("演示用户");
    demo.vip = true;
    demo.superVip = true;
    demo.totalHours = 744;
    demo.lastHours = 558;
    demo.withOrders = true;

    SeedAccount guest;
    guest.username = QStringLiteral("guest01");
    guest.password = QStringLiteral("guest123456");
    guest.wechatName = QStringLiteral("访客");
    return {demo, guest};
}

// Splits at every colon, so neither name nor password can contain one, and the name doubles as
// wechatName. "u:p" gives a plain account, but "u:p:" is refused, because its empty kind matches
// none of the three words.
std::optional<SeedAccount> SeedAccount::parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return std::nullopt;
    SeedAccount a;
    a.username = parts.at(0);
    a.password = parts.at(1);
    a.wechatName = a.username;
    const QString kind = parts.size() == 3 ? parts.at(2) : QStringLiteral("plain");
    if (kind == QLatin1String("super")) {
        a.vip = a.superVip = true;
        a.totalHours = a.lastHours = 720;
    } else if (kind == QLatin1String("vip")) {
        a.vip = true;
        a.totalHours = a.lastHours = 720;
    } else if (kind != QLatin1String("plain")) {
        return std::nullopt;
    }
    return a;
}
