// The QR login codes the service has handed out: each waits for a scan confirmed on a phone
// (by a test, or in the demo after a few polls) and then logs in once.
#pragma once

#include <QHash>
#include <QString>

class QrLoginBook
{
public:
    static constexpr int kLifetimeSeconds = 300;

    enum class State {
        Unknown,   // never issued, expired or already used
        Waiting,   // shown, not scanned yet
        Confirmed, // scanned and confirmed for an account
    };

    QString issue(qint64 now);
    // One poll of the client; counts the polls of each code.
    State poll(const QString &senceId, qint64 now);
    int polls(const QString &senceId) const;
    bool confirm(const QString &senceId, qint64 uid, qint64 now);
    qint64 confirmedUid(const QString &senceId) const;
    // The login happened: the code cannot be used again.
    void spend(const QString &senceId);
    QString lastIssued() const { return m_last; }

private:
    struct Entry
    {
        qint64 issuedAt = 0;
        int polls = 0;
        qint64 uid = 0; // 0 until confirmed
    };
    QHash<QString, Entry> m_entries;
    QString m_last;
};
