// Asks polkit whether the sender of a D-Bus call may change the leak-protection firewall.
// Root callers are let through without asking; everyone else is checked by the sender's bus
// name, so polkit itself finds the process, its user and its session.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class PolkitAuthority : public QObject
{
    Q_OBJECT
public:
    // The action of our policy file (org.orvaneip.firewall.policy).
    static constexpr char ActionId[] = "org.orvaneip.firewall.manage";
    // An authentication dialog may be up this long before the request is given up.
    static constexpr int CheckTimeoutMs = 120000;

    explicit PolkitAuthority(const QDBusConnection &bus, QObject *parent = nullptr);

    // done(allowed, why): why says what went wrong when the answer is no.
    void check(const QString &sender, std::function<void(bool allowed, const QString &why)> done);

private:
    void askPolkit(const QString &sender, std::function<void(bool, const QString &)> done);

    QDBusConnection m_bus;
};
