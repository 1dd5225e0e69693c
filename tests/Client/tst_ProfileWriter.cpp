// The profile writer against the reference service with a simulated tunnel: the profile it
// writes for a line and its password, the WeChat user, a damaged profile, and the fixed
// profile's fields gone from the account-bound one.
#include "Client/ProfileWriter.h"
#include "VpnServiceFixture.h"

#include "Network/LoginSession.h"
#include "Storage/Encryption.h"
#include "Storage/Settings.h"
#include "Storage/VpnSecretStore.h"
#include "VPN/VpnProfileStore.h"

#include <QSignalSpy>

namespace {

// Turns the store's callback lookup into a plain return value. Both a store that reports no secret
// and one that stays silent for 5 seconds give nullopt, so comparing the result with an expected
// string fails in either case.
std::optional<QString> secretOf(const QByteArray &reference)
{
    std::optional<QString> secret;
    // Kept apart from secret because nullopt is itself a possible answer: secret alone could not
    // tell "no such item" from "still waiting".
    bool done = false;
    VpnSecretStore().secretForReference(reference, [&](const std::optional<QString> &s) {
        secret = s;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return std::nullopt;
    return secret;
}

} // namespace

// QtTest calls init() before and cleanup() after each test slot, so every test gets a newly
// started fixture. The profile writer, VPN manager and login session are reached through shared
// accessors, so a test that changes session state sets it back itself.
class tst_ProfileWriter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void profileWrittenForTheLine();
    void weChatLoginNamesTheProfileUser();
    void accountProfileDropsTheFixedProfilesFields();
    void damagedProfileIsWrittenAnew();
    void profilePasswordWithoutStoredPassword();

private:
    // Writes the account-bound profile for address, or the fixed one; what the writer said
    // (empty: saved).
    QString write(const QString &address);
    QString writeFixed();
    VpnServiceFixture m_fx;
};

void tst_ProfileWriter::init()
{
    // A failure here makes QtTest skip the test slot, so no test body runs without the fixture.
    QVERIFY(m_fx.start());
}

void tst_ProfileWriter::cleanup()
{
    m_fx.stop();
}

// Waits for the writer's callback and returns its text. The optional separates "not answered yet"
// from the empty string that means saved; a timeout returns "no answer", which fails a comparison
// with QString().
QString tst_ProfileWriter::write(const QString &address)
{
    std::optional<QString> said;
    ProfileWriter::share().writeAccountProfile(address, [&](const QString &e) { said = e; });
    if (!QTest::qWaitFor([&] { return said.has_value(); }, 5000))
        return QStringLiteral("no answer");
    return *said;
}

QString tst_ProfileWriter::writeFixed()
{
    std::optional<QString> said;
    ProfileWriter::share().writeFixedProfile([&](const QString &e) { said = e; });
    if (!QTest::qWaitFor([&] { return said.has_value(); }, 5000))
        return QStringLiteral("no answer");
    return *said;
}

void tst_ProfileWriter::profileWrittenForTheLine()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    QCOMPARE(write(QStringLiteral("127.0.0.7")), QString());
    // Written, not started: starting is the tunnel change's.
    QCOMPARE(VpnManager::sharedManager().connection().status(), VpnBackend::Disconnected);

    // Read back as a new process would.
    VpnManager reader;
    // A second manager with its own backend, so the values checked below come from what was stored
    // and not from the shared manager's memory.
    reader.setBackend(std::make_unique<SimulatedBackend>());
    // Starts non-empty so that the wait for an empty string can pass only after the callback has
    // run without an error.
    QString error = QStringLiteral("not called");
    reader.loadFromPreferences([&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    QVERIFY(reader.protocolConfiguration());
    const VpnProtocolIKEv2 p = *reader.protocolConfiguration();
    QCOMPARE(p.username, QStringLiteral("demo01"));
    QCOMPARE(p.serverAddress, QStringLiteral("127.0.0.7"));
    QCOMPARE(p.remoteIdentifier, QStringLiteral("127.0.0.7"));
    QVERIFY(p.sharedSecretReference.isEmpty());
    QCOMPARE(p.authenticationMethod, 0);
    QVERIFY(p.useExtendedAuthentication);
    // disconnectOnSleep is an optional, so this checks that it is unset, not that it is false. The
    // fixed profile sets it to false, which would fail here.
    QVERIFY(!p.disconnectOnSleep);
    QCOMPARE(reader.localizedDescription(), QStringLiteral("Orvane代理"));
    QVERIFY(reader.isEnabled());
    QVERIFY(reader.isOnDemandEnabled());
    // The password item holds what the VPN server expects for this account.
    QCOMPARE(secretOf(p.passwordReference),
             m_fx.service->accounts().findByName(QStringLiteral("demo01"))->profilePassword);
    // The same secret derived independently: the digest of "demo123456" followed directly by the
    // suffix from the settings. Together with the account record above, it ties the client's
    // derivation to the service's.
    QCOMPARE(secretOf(p.passwordReference),
             Encryption::md5String(QStringLiteral("demo123456") + m_fx.settings.passwordSuffix));
}

void tst_ProfileWriter::weChatLoginNamesTheProfileUser()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    Settings::setValue(Settings::WeChatName, QStringLiteral("微信用户01"));
    // Must be set before the write. The account logged in is still demo01, so the name checked
    // below can only come from the stored WeChatName.
    LoginSession::share().setIsWeChatLogin(true);
    QCOMPARE(write(QStringLiteral("127.0.0.7")), QString());
    // Reset before the remaining checks, since a failing check returns from the test at once.
    LoginSession::share().setIsWeChatLogin(false);
    QVERIFY(VpnManager::sharedManager().protocolConfiguration());
    QCOMPARE(VpnManager::sharedManager().protocolConfiguration()->username,
             QStringLiteral("微信用户01"));
}

// The order matters: the fixed profile goes in first, then the account-bound one through the same
// manager, so any field carried over would show up.
void tst_ProfileWriter::accountProfileDropsTheFixedProfilesFields()
{
    VpnManager &manager = VpnManager::sharedManager();
    QCOMPARE(writeFixed(), QString());
    QVERIFY(manager.protocolConfiguration());
    const VpnProtocolIKEv2 fixed = *manager.protocolConfiguration();
    QCOMPARE(fixed.username, m_fx.settings.fixedUsername);
    QCOMPARE(fixed.serverAddress, m_fx.settings.fixedServerAddress);
    // Set and false, as opposed to unset; this gives the later check something to detect.
    QCOMPARE(fixed.disconnectOnSleep, std::optional<bool>(false));
    QCOMPARE(secretOf(fixed.sharedSecretReference), m_fx.settings.fixedSharedSecret);
    QCOMPARE(secretOf(fixed.passwordReference),
             Encryption::md5String(m_fx.settings.fixedSeed).toLower());
    QCOMPARE(manager.localizedDescription(), QStringLiteral("Quessa代理"));

    QVERIFY(m_fx.login(QStringLiteral("guest01"), QStringLiteral("guest123456")));
    QCOMPARE(write(QStringLiteral("127.0.0.8")), QString());
    const VpnProtocolIKEv2 account = *manager.protocolConfiguration();
    QVERIFY(account.sharedSecretReference.isEmpty());
    // Unset again: a false left from the fixed profile would still count as a value and fail this.
    QVERIFY(!account.disconnectOnSleep);
    QCOMPARE(account.username, QStringLiteral("guest01"));
    QCOMPARE(manager.localizedDescription(), QStringLiteral("Orvane代理"));
}

void tst_ProfileWriter::damagedProfileIsWrittenAnew()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    const QString file = DataDirectory::path() + QStringLiteral("/vpn-profile.json");
    {
        // The inner scope destroys the QFile, which flushes and closes it before the writer reads
        // the path.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ not json");
    }
    // Has to be registered before the write that triggers the warning. QtTest also fails the test
    // if no matching message arrives, so this checks that the damage was noticed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("configurationInvalid")));
    // It holds nothing the user typed: the write goes on and writes it anew.
    QCOMPARE(write(QStringLiteral("127.0.0.9")), QString());
    QString error;
    // Reads through a new store object instead of asking the manager, so the file itself must
    // parse again.
    const auto rewritten = VpnProfileStore().read(&error);
    QVERIFY2(rewritten, qPrintable(error));
    QCOMPARE(rewritten->protocolConfiguration->serverAddress, QStringLiteral("127.0.0.9"));
}

void tst_ProfileWriter::profilePasswordWithoutStoredPassword()
{
    // With a null password only the suffix is left to hash, and the result is expected in lower
    // case.
    QCOMPARE(ProfileWriter::profilePassword(QString()),
             Encryption::md5String(m_fx.settings.passwordSuffix).toLower());
    // An MD5 digest is 16 bytes, hence 32 hex digits: a missing password still gives a full-length
    // value, not an empty one.
    QCOMPARE(ProfileWriter::profilePassword(QString()).size(), 32);
}

// Runs on a QCoreApplication, whose event loop the waits above depend on, without needing a
// display.
QTEST_GUILESS_MAIN(tst_ProfileWriter)
#include "tst_ProfileWriter.moc"
