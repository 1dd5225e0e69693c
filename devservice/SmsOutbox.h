// The SMS codes the service would send to phones. No SMS leaves this machine: each code is
// written to the service's log and kept for the binding that follows.
#pragma once

#include <QHash>
#include <QRandomGenerator>
#include <QString>

class SmsOutbox
{
public:
    static constexpr int kLifetimeSeconds = 300;

    explicit SmsOutbox(quint32 seed = 1);

    // A new six-digit code for the phone, replacing an earlier one.
    QString send(const QString &phone, qint64 now);
    // True when code is the phone's waiting code; a matching code is spent.
    bool redeem(const QString &phone, const QString &code, qint64 now);
    // The code last sent to the phone, empty when none waits.
    QString lastCode(const QString &phone) const;

private:
    struct Entry
    {
        QString code;
        qint64 sentAt = 0;
    };
    QHash<QString, Entry> m_codes;
    QRandomGenerator m_random;
};
