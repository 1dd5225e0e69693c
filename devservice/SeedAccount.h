// An account the reference service holds from the start (demo accounts, accounts a test or
// the command line adds).
#pragma once

#include <QList>
#include <QString>

#include <optional>

struct SeedAccount
{
    QString username;
    QString password;
    QString phone;
    QString wechatName;
    bool vip = false;
    bool superVip = false;
    double lastHours = 0;
    double totalHours = 0;
    bool withOrders = false; // a few orders this month and last month

    // "demo01" / "demo123456": super VIP with time left and a bound phone;
    // "guest01" / "guest123456": a plain account without time or phone.
    static QList<SeedAccount> demoAccounts();
    // "USER:PASSWORD[:super|vip|plain]", as the command line takes it.
    static std::optional<SeedAccount> parse(const QString &text);
};
