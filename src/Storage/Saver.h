// Where the service lives for this run: the address every API path is formed under and the
// web addresses the service announces. Nothing of it outlives the process.
#pragma once

#include "Network/KRInitInfoModelData.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

class Saver
{
public:
    // The shared instance, created on first use; main thread only.
    static Saver &helper();

    // The service address (scheme, host, trailing "/"); the default service address of the
    // settings until discovery confirms a domain.
    const QString &domainPerfixString() const { return m_domainPerfixString; }
    void setDomainPerfixString(const QString &address) { m_domainPerfixString = address; }
    void setDomainPerfixWithStr(const QString &address) { m_domainPerfixString = address; }

    // The "ret_data" of the last "api/account/get_url" answer; absent until one arrives and
    // after an answer without it.
    const std::optional<KRInitInfoModelData> &urlDataInfo() const { return m_urlDataInfo; }
    void setUrlDataInfo(const std::optional<KRInitInfoModelData> &info) { m_urlDataInfo = info; }
    // Its "orv_agreement_url" and "orv_web_domain"; absent while urlDataInfo is.
    std::optional<QString> orvAgreementUrl() const;
    std::optional<QString> orvWebDomain() const;
    // The web site for links: "orv_web_domain", else the default web address of the settings.
    QString webDomainOrDefault() const;

    // Failed login attempts per account name in this run.
    const QMap<QString, int> &accountLoginFailedCounter() const
    {
        return m_accountLoginFailedCounter;
    }
    void setAccountLoginFailedCounter(const QMap<QString, int> &counter)
    {
        m_accountLoginFailedCounter = counter;
    }
    // Adds one to the name's count and returns the new count.
    int setLoginFailedWithName(const QString &name);
    void loginSuccess() { m_accountLoginFailedCounter.clear(); }

    // User defaults of earlier versions, kept for compatibility. The session is not among
    // them: it is a credential and lives only in memory; nor is a script text, since nothing
    // here runs one.
    void savePhoneNumberWithPn(const QString &phoneNumber) const;
    QString getPhoneNumber() const;
    void saveUserDataWithDict(const QVariantMap &userData) const;
    QVariantMap getUserData() const;
    void connected(bool on = true) const;
    bool isConnected() const;
    void saveJPVersionWithMain(const QString &version) const;
    QString getJPVersion() const;
    void saveJPShortVersionWithShort(const QString &version) const;
    QString getJPShortVersion() const;
    bool isInstalled() const;
    QString getCurrentVersion() const;
    QString getCurrentShortVersion() const;
    static QString getVersion() { return QStringLiteral("1"); }
    // The current time in milliseconds as decimal text.
    static QString getTimeInterval();

    // Back to the start of a run (tests).
    void reset();

private:
    Saver();

    QString m_domainPerfixString;
    std::optional<KRInitInfoModelData> m_urlDataInfo;
    QMap<QString, int> m_accountLoginFailedCounter;
};
