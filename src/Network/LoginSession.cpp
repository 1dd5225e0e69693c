// The in-memory record of the current login.
#include "Network/LoginSession.h"

#include "Storage/Encryption.h"
#include "Storage/Settings.h"

LoginSession &LoginSession::share()
{
    static LoginSession instance;
    return instance;
}

// Setting an equal value emits nothing. An absent session and an empty text are different values,
// and isLoggedIn() is true for the latter.
void LoginSession::setSession(const std::optional<QString> &session)
{
    if (m_session == session)
        return;
    // Stored before the signal, so a directly connected slot already reads the new session.
    m_session = session;
    emit sessionChanged();
}

QString LoginSession::getToken() const
{
    return m_session ? Encryption::sessionToken(*m_session) : QString();
}

void LoginSession::setNetVersion(const QString &netVersion)
{
    // An empty announcement means "no newer version known".
    const QString value = netVersion.isEmpty() ? QStringLiteral("0") : netVersion;
    // Compared after the replacement above: passing "" while "0" is stored changes nothing and
    // emits nothing.
    if (m_netVersion == value)
        return;
    m_netVersion = value;
    emit netVersionChanged();
}

void LoginSession::setLoginInfo(const QJsonObject &loginInfo)
{
    if (m_loginInfo == loginInfo)
        return;
    m_loginInfo = loginInfo;
    emit loginInfoChanged();
}

QString LoginSession::accountName() const
{
    return Settings::text(m_isWeChatLogin ? Settings::WeChatName : Settings::UserName);
}

void LoginSession::reset()
{
    // The setters signal only for values that really change. The three members without signals are
    // cleared last, so slots called directly from here still read their old values.
    setSession(std::nullopt);
    setNetVersion(QString());
    setLoginInfo(QJsonObject());
    m_isSuper.clear();
    m_isPay.clear();
    m_isWeChatLogin = false;
}
