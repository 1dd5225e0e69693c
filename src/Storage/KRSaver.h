// The client's store of account data and preferences: flags shared during a run, file strings
// kept between runs, user defaults, the account password in the secret store.
#pragma once

#include "Storage/SecretStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KRSaver
{
public:
    // The shared instance, created on first use; main thread only.
    static KRSaver &share();

    // The secret-store service of the account password; never the VPN items' service.
    static constexpr auto kAccountService = "OrvaneIP Account";

    // In-memory flags of this run.
    // The address the update prompt opens; starts as the update web address of the settings.
    const QString &domainPerfix() const { return m_domainPerfix; }
    void setDomainPerfix(const QString &address) { m_domainPerfix = address; }
    // "is_super" and "is_pay" of the last login's account dictionary.
    const QString &isSuper() const { return m_isSuper; }
    void setIsSuper(const QString &value) { m_isSuper = value; }
    const QString &isPay() const { return m_isPay; }
    void setIsPay(const QString &value) { m_isPay = value; }
    bool isShowRight() const { return m_isShowRight; }
    void setIsShowRight(bool on) { m_isShowRight = on; }
    // True while the account is logged in by WeChat QR: the account name is "wechatname".
    bool isWeChatLogin() const { return m_isWeChatLogin; }
    void setIsWeChatLogin(bool on) { m_isWeChatLogin = on; }
    bool isShowSetting() const { return m_isShowSetting; }
    void setIsShowSetting(bool on) { m_isShowSetting = on; }
    bool isTestBindPhone() const { return m_isTestBindPhone; }
    void setIsTestBindPhone(bool on) { m_isTestBindPhone = on; }

    // File strings: one property-list file per key, read from disk on every call.
    // An absent or unreadable file, a missing key or a non-text value reads as "".
    QString getFileStringWithKeyWord(const QString &key) const;
    // Replaces the key's whole file; false, with error set when given, when it could not be
    // written (the old file then stays; a key that is not a plain file-name part, such as one
    // with "/", is refused).
    bool setFileStringWithKeyWord(const QString &key, const QString &value,
                                  QString *error = nullptr) const;
    // Where the file of a key lies: the data directory's "Documents" name, the key, ".plist".
    static QString fileStringPath(const QString &key);

    QString getUid() const;
    bool setUidWithUid(const QString &uid, QString *error = nullptr) const;
    // "wechatname" while isWeChatLogin, else "username".
    QString getUserName() const;
    bool setUserNameWithUsername(const QString &username, QString *error = nullptr) const;
    QString getPhone() const;
    bool setPhoneWithPhone(const QString &phone, QString *error = nullptr) const;
    bool setWeChatNameWithName(const QString &name, QString *error = nullptr) const;
    QString getRecentlyChosenIP() const;
    void setChosenIPWithIp(const QString &ip) const;
    QString getChosenIPName() const;
    void setChosenIPNameWithName(const QString &name) const;
    // The remember-password choice: file string "isAutoLogin" is "1".
    bool isAutoLogin() const;
    void setAutoLoginWithAuto(bool on) const;

    // User defaults.
    bool isAutoConnect() const;
    void setIsAutoConnect(bool on) const;
    // The auto-connect cycle in seconds; a stored value below 10 reads as 10.
    int circleTime() const;
    void setCircleTime(int seconds) const;

    // The account password in the secret store; an absent entry reads as "".
    // The callback arrives later on the main thread; error is empty unless the store failed.
    void getPassword(std::function<void(const QString &password, const QString &error)> done) const;
    void setPasswordWithPassword(const QString &password,
                                 std::function<void(bool ok)> done = {}) const;

    // The installation identifier: made once, kept in the user defaults, the same ever after.
    QString getUUID() const;
    // The application's version text.
    QString getVersion() const;

    // Forgets the account: every file string, the user defaults of this store and the
    // account password. The installation identifier stays.
    void removeAllData(std::function<void(bool ok)> done = {}) const;

    // Back to the flags of a fresh start (tests, a new login in the same process).
    void resetFlags();

private:
    KRSaver();

    SecretStore m_secrets;
    mutable QString m_uuid;

    QString m_domainPerfix;
    QString m_isSuper;
    QString m_isPay;
    bool m_isShowRight = true;
    bool m_isWeChatLogin = false;
    bool m_isShowSetting = false;
    bool m_isTestBindPhone = false;
};
