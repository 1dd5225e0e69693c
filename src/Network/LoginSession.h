// The in-memory record of the current login: the session, the service's newest client version,
// the account dictionary of the last login answer and the kind of login. Never persisted: a
// restart is a guest.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class LoginSession : public QObject
{
    Q_OBJECT
public:
    // The shared instance, created on first use; main thread only.
    static LoginSession &share();

    // The session id of the logged-in account; absent means guest.
    const std::optional<QString> &session() const { return m_session; }
    void setSession(const std::optional<QString> &session);
    bool isLoggedIn() const { return m_session.has_value(); }
    // The session token of the current session, new on every call; "" as guest.
    QString getToken() const;

    // The newest client version the service announced, decimal integer text ("0" when none).
    const QString &netVersion() const { return m_netVersion; }
    void setNetVersion(const QString &netVersion);

    // The account dictionary ("info") of the last login answer; kept after logout.
    const QJsonObject &loginInfo() const { return m_loginInfo; }
    void setLoginInfo(const QJsonObject &loginInfo);
    // "is_super" and "is_pay" of the last login's account dictionary, as texts.
    const QString &isSuper() const { return m_isSuper; }
    void setIsSuper(const QString &value) { m_isSuper = value; }
    const QString &isPay() const { return m_isPay; }
    void setIsPay(const QString &value) { m_isPay = value; }
    // True while the account is logged in by WeChat QR: its name is then the WeChat name.
    bool isWeChatLogin() const { return m_isWeChatLogin; }
    void setIsWeChatLogin(bool on) { m_isWeChatLogin = on; }
    // The account's name as stored for this kind of login (the WeChat or the login name).
    QString accountName() const;

    // Back to the state right after start-up (guest, "0", empty dictionary, a password
    // login); for tests and for a second login within one process.
    void reset();

signals:
    void sessionChanged();
    void netVersionChanged();
    void loginInfoChanged();

private:
    LoginSession() = default;

    std::optional<QString> m_session;
    QString m_netVersion = QStringLiteral("0");
    QJsonObject m_loginInfo;
    QString m_isSuper;
    QString m_isPay;
    bool m_isWeChatLogin = false;
};
