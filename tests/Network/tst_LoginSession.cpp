// The record of the current login: the session token a request carries.
#include "Network/LoginSession.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"

#include <QTest>

class tst_LoginSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The generated settings supply the token key, so they must be installed before the first
        // token is made.
        ServiceSettings::install(
            ServiceSettings::generated(QStringLiteral("http://127.0.0.2:8080/")));
    }

    void tokenOfTheCurrentSession()
    {
        LoginSession &source = LoginSession::share();
        // With no session the token is an empty string, not an encrypted empty value.
        QCOMPARE(source.getToken(), QString());
        const QString session = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
        source.setSession(session);
        const QString first = source.getToken();
        const QString second = source.getToken();
        QVERIFY(first != second); // computed anew on every call
        QCOMPARE(Encryption::decryptToken(first, ServiceSettings::current().tokenKey),
                 std::optional<QString>(session));
        // The two tokens differ as text but decrypt to the same session. Leaving out the key must
        // give the same result as passing the installed tokenKey.
        QCOMPARE(Encryption::decryptToken(second), std::optional<QString>(session));
        // Clearing the session has to take effect on the very next call.
        source.setSession(std::nullopt);
        QCOMPARE(source.getToken(), QString());
    }
};

QTEST_GUILESS_MAIN(tst_LoginSession)
#include "tst_LoginSession.moc"
