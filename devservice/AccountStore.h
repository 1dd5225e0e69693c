// The accounts and login sessions of the reference service, in memory.
#pragma once

#include "devservice/SeedAccount.h"
#include "devservice/ServiceAccount.h"
#include "devservice/ServiceSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>

class AccountStore
{
public:
    // passwordSuffix: the VPN password suffix of the settings, for the profile passwords.
    explicit AccountStore(const QString &passwordSuffix = {});

    // Adds an account given at start; error names the reason when it cannot be added.
    ServiceAccount *add(const SeedAccount &seed, qint64 now, QString *error);
    // A new plain account, as "api/account/reg" creates it.
    ServiceAccount *registerAccount(const QString &username, const QString &password,
                                    QString *error);
    // The account whose name and password match, else nullptr.
    ServiceAccount *authenticate(const QString &username, const QString &password);

    ServiceAccount *find(qint64 uid);
    const ServiceAccount *find(qint64 uid) const;
    ServiceAccount *findByName(const QString &username);
    const ServiceAccount *findByPhone(const QString &phone) const;
    // Every account in the order of creation (for writing VPN server credentials).
    QList<const ServiceAccount *> accounts() const;

    // A new suffix: the profile passwords of the given accounts (whose passwords are known,
    // the seeds) are derived again.
    void setPasswordSuffix(const QString &suffix, const QList<SeedAccount> &seeds);
    QString profilePasswordFor(const QString &password) const;

    // Sessions end on logout or after kSessionLifetime seconds.
    static constexpr qint64 kSessionLifetime = 7 * 24 * 3600;
    QString openSession(qint64 uid, bool wechat, qint64 now);
    const ServiceSession *session(const QString &sessionId, qint64 now) const;
    bool closeSession(const QString &sessionId);
    void closeAllSessions();
    int sessionCount() const { return int(m_sessions.size()); }

    // The whole-name rule of the service: a letter, then 5 to 20 letters or digits.
    static bool isValidUsername(const QString &username);

private:
    // digestLater: a seed's digest is made at its first login instead of now.
    ServiceAccount &create(const QString &username, const QString &password, bool digestLater);

    QString m_suffix;
    std::map<qint64, ServiceAccount> m_accounts;
    QHash<QString, ServiceSession> m_sessions;
    qint64 m_nextId = 10001;
};
