/*
 * Holds one object per process with the service address, the announced web addresses and the
 * failed login counts in memory, and passes some older values through to the user defaults. The
 * constructor runs reset(), so a run starts from the default service address of the settings.
 * reset() touches memory only: what the save methods wrote to the user defaults stays there.
 */
#include "Storage/Saver.h"

#include "Platform/ServiceSettings.h"
#include "Storage/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {
#ifndef ORVANEIP_BUILD_NUMBER
// Applies when the build sets no number; getCurrentVersion() then returns "0".
#define ORVANEIP_BUILD_NUMBER 0
#endif
} // namespace

Saver &Saver::helper()
{
    // Built on the first call, so ServiceSettings is not asked for the default address before
    // that.
    static Saver instance;
    return instance;
}

Saver::Saver()
{
    reset();
}

void Saver::reset()
{
    m_domainPerfixString = ServiceSettings::current().defaultServiceAddress;
    m_urlDataInfo.reset();
    m_accountLoginFailedCounter.clear();
}

std::optional<QString> Saver::orvAgreementUrl() const
{
    // Absent in two cases the caller cannot tell apart here: no answer is stored, or the stored
    // one lacks the field.
    return m_urlDataInfo ? m_urlDataInfo->orv_agreement_url : std::nullopt;
}

std::optional<QString> Saver::orvWebDomain() const
{
    return m_urlDataInfo ? m_urlDataInfo->orv_web_domain : std::nullopt;
}

QString Saver::webDomainOrDefault() const
{
    return orvWebDomain().value_or(ServiceSettings::current().defaultWebAddress);
}

int Saver::setLoginFailedWithName(const QString &name)
{
    // operator[] inserts 0 for a new name, so its first failure returns 1 and the next 2. The
    // reference writes the new count straight into the map.
    int &count = m_accountLoginFailedCounter[name];
    return ++count;
}

void Saver::savePhoneNumberWithPn(const QString &phoneNumber) const
{
    UserDefaults::setValue(QStringLiteral("phonenumber"), phoneNumber);
}

QString Saver::getPhoneNumber() const
{
    return UserDefaults::value(QStringLiteral("phonenumber")).toString();
}

void Saver::saveUserDataWithDict(const QVariantMap &userData) const
{
    UserDefaults::setValue(QStringLiteral("userdata"), userData);
}

QVariantMap Saver::getUserData() const
{
    return UserDefaults::value(QStringLiteral("userdata")).toMap();
}

void Saver::connected(bool on) const
{
    UserDefaults::setValue(QStringLiteral("connect"), on);
}

bool Saver::isConnected() const
{
    return UserDefaults::value(QStringLiteral("connect"), false).toBool();
}

void Saver::saveJPVersionWithMain(const QString &version) const
{
    UserDefaults::setValue(QStringLiteral("JPVersion"), version);
}

QString Saver::getJPVersion() const
{
    // With nothing stored this gives "0", whereas getJPShortVersion() gives an empty text.
    return UserDefaults::value(QStringLiteral("JPVersion"), QStringLiteral("0")).toString();
}

void Saver::saveJPShortVersionWithShort(const QString &version) const
{
    UserDefaults::setValue(QStringLiteral("JPShortVersion"), version);
}

QString Saver::getJPShortVersion() const
{
    return UserDefaults::value(QStringLiteral("JPShortVersion")).toString();
}

bool Saver::isInstalled() const
{
    return UserDefaults::value(QStringLiteral("IsInstall1"), false).toBool();
}

QString Saver::getCurrentVersion() const
{
    return QString::number(ORVANEIP_BUILD_NUMBER);
}

QString Saver::getCurrentShortVersion() const
{
    return QCoreApplication::applicationVersion();
}

QString Saver::getTimeInterval()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}
