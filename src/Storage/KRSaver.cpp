/*
 * Keeps account data in places of different lifetimes: one small property-list file per text
 * value, user defaults for the auto-connect settings and the identifier, the secret store for the
 * password, and plain members for flags that end with the run. The named getters and setters of
 * file strings go through one pair of methods that check the key and hold no cache. The password
 * calls and removeAllData answer through a callback. Which account name is read depends on the
 * WeChat flag in memory.
 */
#include "Storage/KRSaver.h"

#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "Storage/PropertyListFile.h"
#include "Storage/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

namespace {
// The stored keys keep their first spelling, so that a newer client reads what an older one wrote.
const QString kUid = QStringLiteral("uid");
const QString kUsername = QStringLiteral("username");
const QString kWechatName = QStringLiteral("wechatname");
const QString kPhone = QStringLiteral("phone");
const QString kChosenIP = QStringLiteral("ChosedIP");
const QString kChoseIPName = QStringLiteral("ChoseIPName");
const QString kIsAutoLogin = QStringLiteral("isAutoLogin");

// These live in the user defaults. removeAllData clears the first two but leaves out kUuid, so the
// identifier outlives the account.
const QString kAutoConnect = QStringLiteral("ISAUTOCONNECT");
const QString kCircleTime = QStringLiteral("CIRCELTIME");
const QString kUuid = QStringLiteral("uuid");

const QString kPasswordEntry = QStringLiteral("password");

constexpr int kShortestCycle = 10;

// A key becomes part of a file name; it must not reach another directory.
bool isPlainKey(const QString &key)
{
    // A slash would start a new path part, and a null character could end the name early where the
    // system takes it as a C string.
    return !key.isEmpty() && !key.contains(QLatin1Char('/')) && !key.contains(QChar(0));
}
} // namespace

KRSaver &KRSaver::share()
{
    static KRSaver instance;
    return instance;
}

KRSaver::KRSaver() : m_secrets(QString::fromLatin1(kAccountService))
{
    resetFlags();
}

// Touches only the members set here: m_uuid and everything stored on disk stay. With the WeChat
// flag off again, getUserName goes back to reading "username".
void KRSaver::resetFlags()
{
    m_domainPerfix = ServiceSettings::current().updateWebAddress;
    m_isSuper.clear();
    m_isPay.clear();
    m_isShowRight = true;
    m_isWeChatLogin = false;
    m_isShowSetting = false;
    m_isTestBindPhone = false;
}

QString KRSaver::fileStringPath(const QString &key)
{
    // No slash follows "Documents", so it is the start of the file name and not a folder: "uid"
    // gives "Documentsuid.plist" directly in the data directory.
    return DataDirectory::path() + QStringLiteral("/Documents") + key + QStringLiteral(".plist");
}

QString KRSaver::getFileStringWithKeyWord(const QString &key) const
{
    if (!isPlainKey(key))
        return QString();
    const std::optional<QVariantMap> dictionary =
        PropertyListFile(fileStringPath(key)).readDictionary();
    if (!dictionary)
        return QString();
    // The key serves twice, in the file's name and as the entry inside it. Other types are not
    // converted: an integer stored there reads as "".
    const QVariant value = dictionary->value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool KRSaver::setFileStringWithKeyWord(const QString &key, const QString &value,
                                       QString *error) const
{
    if (!isPlainKey(key)) {
        if (error)
            *error = QStringLiteral("%1: not a plain key").arg(key);
        return false;
    }
    // The one-entry dictionary replaces the whole file, so any other entry in it is lost, while
    // the files of other keys are untouched.
    return PropertyListFile(fileStringPath(key)).writeDictionary({{key, value}}, error);
}

QString KRSaver::getUid() const
{
    return getFileStringWithKeyWord(kUid);
}
bool KRSaver::setUidWithUid(const QString &uid, QString *error) const
{
    return setFileStringWithKeyWord(kUid, uid, error);
}

QString KRSaver::getUserName() const
{
    return getFileStringWithKeyWord(m_isWeChatLogin ? kWechatName : kUsername);
}

bool KRSaver::setUserNameWithUsername(const QString &username, QString *error) const
{
    // Writes "username" even while the WeChat flag is on; getUserName then still returns
    // "wechatname" and does not show this value.
    return setFileStringWithKeyWord(kUsername, username, error);
}

QString KRSaver::getPhone() const
{
    return getFileStringWithKeyWord(kPhone);
}
bool KRSaver::setPhoneWithPhone(const QString &phone, QString *error) const
{
    return setFileStringWithKeyWord(kPhone, phone, error);
}

bool KRSaver::setWeChatNameWithName(const QString &name, QString *error) const
{
    return setFileStringWithKeyWord(kWechatName, name, error);
}

QString KRSaver::getRecentlyChosenIP() const
{
    return getFileStringWithKeyWord(kChosenIP);
}
void KRSaver::setChosenIPWithIp(const QString &ip) const
{
    setFileStringWithKeyWord(kChosenIP, ip);
}

QString KRSaver::getChosenIPName() const
{
    return getFileStringWithKeyWord(kChoseIPName);
}
void KRSaver::setChosenIPNameWithName(const QString &name) const
{
    setFileStringWithKeyWord(kChoseIPName, name);
}

bool KRSaver::isAutoLogin() const
{
    // Just the exact text "1" counts, so an absent file, which reads as "", means off.
    return getFileStringWithKeyWord(kIsAutoLogin) == QLatin1String("1");
}

void KRSaver::setAutoLoginWithAuto(bool on) const
{
    setFileStringWithKeyWord(kIsAutoLogin, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool KRSaver::isAutoConnect() const
{
    return UserDefaults::value(kAutoConnect, false).toBool();
}

void KRSaver::setIsAutoConnect(bool on) const
{
    UserDefaults::setValue(kAutoConnect, on);
}

int KRSaver::circleTime() const
{
    const int stored = UserDefaults::value(kCircleTime, 0).toInt();
    // The bound is applied on reading, as setCircleTime stores what it is given: 3 reads as 10, 45
    // stays 45, and the default 0 of an unset value becomes 10.
    return stored < kShortestCycle ? kShortestCycle : stored;
}

void KRSaver::setCircleTime(int seconds) const
{
    UserDefaults::setValue(kCircleTime, seconds);
}

void KRSaver::getPassword(
    std::function<void(const QString &password, const QString &error)> done) const
{
    m_secrets.read(kPasswordEntry, [done = std::move(done)](const std::optional<QString> &secret,
                                                            const QString &error) {
        // An empty password alone does not tell an absent entry from a failed read, so error is
        // passed on beside it.
        if (done)
            done(secret.value_or(QString()), error);
    });
}

void KRSaver::setPasswordWithPassword(const QString &password,
                                      std::function<void(bool ok)> done) const
{
    m_secrets.write(kPasswordEntry, password, [done = std::move(done)](bool ok, const QString &) {
        if (done)
            done(ok);
    });
}

QString KRSaver::getUUID() const
{
    // Kept in memory as well, so the identifier stays the same for this run even when the
    // data directory cannot be written.
    if (!m_uuid.isEmpty())
        return m_uuid;
    QString stored = UserDefaults::value(kUuid).toString();
    if (stored.isEmpty()) {
        stored = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        UserDefaults::setValue(kUuid, stored);
    }
    m_uuid = stored;
    return m_uuid;
}

QString KRSaver::getVersion() const
{
    return QCoreApplication::applicationVersion();
}

void KRSaver::removeAllData(std::function<void(bool ok)> done) const
{
    bool ok = true;
    // A new file-string key must be added to this list, or its file survives the clearing.
    for (const QString &key :
         {kUid, kUsername, kWechatName, kPhone, kChosenIP, kChoseIPName, kIsAutoLogin}) {
        const QString path = fileStringPath(key);
        // A missing file counts as already forgotten. The removal stands before "&& ok" so that it
        // still runs after an earlier failure; the other way round, the short circuit would skip
        // the remaining files.
        if (QFile::exists(path))
            ok = QFile::remove(path) && ok;
    }
    for (const QString &key : {kAutoConnect, kCircleTime})
        ok = UserDefaults::remove(key) && ok;
    // ok is captured by value because the answer can arrive after this method has returned. The
    // flags in memory are left to resetFlags.
    m_secrets.remove(kPasswordEntry, [ok, done = std::move(done)](bool removed, const QString &) {
        if (done)
            done(ok && removed);
    });
}
