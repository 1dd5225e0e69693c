// The connector against the reference service with a simulated tunnel: the profile it writes,
// the account check's outcomes, a damaged profile, and the fixed profile.
#include "Client/ProfileWriter.h"
#include "VpnServiceFixture.h"

#include "Storage/Encryption.h"
#include "Storage/VpnSecretStore.h"
#include "VPN/VpnProfileStore.h"

#include <QSignalSpy>

namespace {

const QString CheckPath = QStringLiteral("api/account/chk_account_enable");

// What the three callbacks of one connect saw.
struct Outcome
{
    QStringList calls; // "notVip", "timeout", "failed:<msg>", "error:<why>"
};

std::optional<QString> secretOf(const QByteArray &reference)
{
    std::optional<QString> secret;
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

class tst_ProfileWriter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void accountCheckOutcomes_data();
    void accountCheckOutcomes();
    void profileWrittenForTheLine();
    void weChatLoginNamesTheProfileUser();
    void accountProfileDropsTheFixedProfilesFields();
    void damagedProfileIsWrittenAnew();
    void reconnectStartsBeforeTheCheck();
    void profilePasswordWithoutStoredPassword();

private:
    Outcome configure(const QString &address);
    VpnServiceFixture m_fx;
};

void tst_ProfileWriter::init()
{
    QVERIFY(m_fx.start());
}

void tst_ProfileWriter::cleanup()
{
    m_fx.stop();
}

Outcome tst_ProfileWriter::configure(const QString &address)
{
    Outcome outcome;
    ProfileWriter::share().writeProfileAndConnect(
        address, [&] { outcome.calls << QStringLiteral("notVip"); },
        [&] { outcome.calls << QStringLiteral("timeout"); },
        [&](const QString &msg) { outcome.calls << QStringLiteral("failed:") + msg; },
        [&](const QString &why) { outcome.calls << QStringLiteral("error:") + why; });
    // The check is the last step; give its answer time to arrive and be acted on.
    if (!QTest::qWaitFor([&] { return m_fx.service->requestCount(CheckPath) > 0; }, 5000))
        return outcome;
    QTest::qWait(200);
    return outcome;
}

void tst_ProfileWriter::accountCheckOutcomes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("started");
    QTest::newRow("super VIP: tunnel starts, no callback") << "demo01"
                                                           << "" << QStringList() << true;
    QTest::newRow("code 1 without s_vip: notVip") << "guest01"
                                                  << "" << QStringList{"notVip"} << false;
    QTest::newRow("session expired: timeout") << "demo01"
                                              << "expired" << QStringList{"timeout"} << false;
    QTest::newRow("other code: failed with msg")
        << "demo01"
        << "notime" << QStringList{"failed:账户剩余时间不足，请购买套餐"} << false;
    QTest::newRow("fail outcome: failed with msg") << "demo01"
                                                   << "refused" << QStringList{"failed:"} << false;
    // Without a usable answer the caller hears why at once instead of waiting for a tunnel.
    QTest::newRow("undecodable answer: error") << "demo01"
                                               << "notjson" << QStringList{"error:"} << false;
    QTest::newRow("ret 2: error") << "demo01"
                                  << "rettwo"
                                  << QStringList{"error:the service's answer carries no result"}
                                  << false;
    QTest::newRow("status 500: error") << "demo01"
                                       << "500" << QStringList{"error:"} << false;
}

void tst_ProfileWriter::accountCheckOutcomes()
{
    QFETCH(QString, user);
    QFETCH(QString, situation);
    QFETCH(QStringList, calls);
    QFETCH(bool, started);
    QVERIFY(m_fx.login(user, user == QLatin1String("demo01") ? QStringLiteral("demo123456")
                                                             : QStringLiteral("guest123456")));
    if (situation == QLatin1String("expired"))
        m_fx.service->expireSessions();
    if (situation == QLatin1String("notime"))
        m_fx.service->accounts().findByName(user)->lastHours = 0;
    if (situation == QLatin1String("refused"))
        m_fx.service->setOddAnswer(CheckPath, OddAnswer::Refused);
    if (situation == QLatin1String("notjson"))
        m_fx.service->setOddAnswer(CheckPath, OddAnswer::NotJson);
    if (situation == QLatin1String("rettwo"))
        m_fx.service->setOddAnswer(CheckPath, OddAnswer::RetTwo);
    if (situation == QLatin1String("500"))
        m_fx.service->setOddAnswer(CheckPath, OddAnswer::ServerError);

    const Outcome outcome = configure(QStringLiteral("127.0.0.5"));
    if (calls.size() == 1 && calls.first().endsWith(QLatin1Char(':'))) {
        // A kind of outcome with some text after it.
        QCOMPARE(outcome.calls.size(), 1);
        QVERIFY2(outcome.calls.first().startsWith(calls.first()) &&
                     outcome.calls.first().size() > calls.first().size(),
                 qPrintable(outcome.calls.join(',')));
    } else {
        QCOMPARE(outcome.calls, calls);
    }
    VpnManager &manager = VpnManager::sharedManager();
    if (started) {
        QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);
    } else {
        // The profile is saved and enabled, but nothing was started.
        QCOMPARE(manager.connection().status(), VpnBackend::Disconnected);
        QVERIFY(manager.isEnabled());
    }
}

void tst_ProfileWriter::profileWrittenForTheLine()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    configure(QStringLiteral("127.0.0.7"));

    // Read back as a new process would.
    VpnManager reader;
    reader.setBackend(std::make_unique<SimulatedBackend>());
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
    QVERIFY(!p.disconnectOnSleep);
    QCOMPARE(reader.localizedDescription(), QStringLiteral("Orvane代理"));
    QVERIFY(reader.isEnabled());
    QVERIFY(reader.isOnDemandEnabled());
    // The password item holds what the VPN server expects for this account.
    QCOMPARE(secretOf(p.passwordReference),
             m_fx.service->accounts().findByName(QStringLiteral("demo01"))->profilePassword);
    QCOMPARE(secretOf(p.passwordReference),
             Encryption::md5String(QStringLiteral("demo123456") + m_fx.settings.passwordSuffix));
}

void tst_ProfileWriter::weChatLoginNamesTheProfileUser()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    KRSaver::share().setWeChatNameWithName(QStringLiteral("微信用户01"));
    KRSaver::share().setIsWeChatLogin(true);
    configure(QStringLiteral("127.0.0.7"));
    KRSaver::share().setIsWeChatLogin(false);
    QVERIFY(VpnManager::sharedManager().protocolConfiguration());
    QCOMPARE(VpnManager::sharedManager().protocolConfiguration()->username,
             QStringLiteral("微信用户01"));
}

void tst_ProfileWriter::accountProfileDropsTheFixedProfilesFields()
{
    VpnManager &manager = VpnManager::sharedManager();
    ProfileWriter::share().connectFixedProfile();
    // The fixed profile starts at once, without asking the service.
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);
    QCOMPARE(m_fx.service->requestCount(CheckPath), 0);
    QVERIFY(manager.protocolConfiguration());
    const VpnProtocolIKEv2 fixed = *manager.protocolConfiguration();
    QCOMPARE(fixed.username, m_fx.settings.fixedUsername);
    QCOMPARE(fixed.serverAddress, m_fx.settings.fixedServerAddress);
    QCOMPARE(fixed.disconnectOnSleep, std::optional<bool>(false));
    QCOMPARE(secretOf(fixed.sharedSecretReference), m_fx.settings.fixedSharedSecret);
    QCOMPARE(secretOf(fixed.passwordReference),
             Encryption::md5String(m_fx.settings.fixedSeed).toLower());
    QCOMPARE(manager.localizedDescription(), QStringLiteral("Quessa代理"));
    manager.connection().stop();
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Disconnected);

    QVERIFY(m_fx.login(QStringLiteral("guest01"), QStringLiteral("guest123456")));
    configure(QStringLiteral("127.0.0.8"));
    const VpnProtocolIKEv2 account = *manager.protocolConfiguration();
    QVERIFY(account.sharedSecretReference.isEmpty());
    QVERIFY(!account.disconnectOnSleep);
    QCOMPARE(account.username, QStringLiteral("guest01"));
    QCOMPARE(manager.localizedDescription(), QStringLiteral("Orvane代理"));
}

void tst_ProfileWriter::damagedProfileIsWrittenAnew()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    const QString file = DataDirectory::path() + QStringLiteral("/vpn-profile.json");
    {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ not json");
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("configurationInvalid")));
    // It holds nothing the user typed: the connect goes on, writes it anew and starts.
    QCOMPARE(configure(QStringLiteral("127.0.0.9")).calls, QStringList());
    QCOMPARE(m_fx.service->requestCount(CheckPath), 1);
    QTRY_COMPARE(VpnManager::sharedManager().connection().status(), VpnBackend::Connected);
    QString error;
    const auto rewritten = VpnProfileStore().read(&error);
    QVERIFY2(rewritten, qPrintable(error));
    QCOMPARE(rewritten->protocolConfiguration->serverAddress, QStringLiteral("127.0.0.9"));
}

void tst_ProfileWriter::reconnectStartsBeforeTheCheck()
{
    QVERIFY(m_fx.login(QStringLiteral("guest01"), QStringLiteral("guest123456")));
    QCOMPARE(configure(QStringLiteral("127.0.0.5")).calls, QStringList{"notVip"});
    QStringList calls;
    ProfileWriter::share().reconnect([&] { calls << QStringLiteral("notVip"); }, [] {},
                                     [](const QString &) {});
    // The start comes first; the check answers afterwards, whatever it says.
    QCOMPARE(VpnManager::sharedManager().connection().status(), VpnBackend::Connecting);
    QTRY_COMPARE(calls, QStringList{"notVip"});
    QCOMPARE(m_fx.service->requestCount(CheckPath), 2);
}

void tst_ProfileWriter::profilePasswordWithoutStoredPassword()
{
    QCOMPARE(ProfileWriter::profilePassword(QString()),
             Encryption::md5String(m_fx.settings.passwordSuffix).toLower());
    QCOMPARE(ProfileWriter::profilePassword(QString()).size(), 32);
}

QTEST_GUILESS_MAIN(tst_ProfileWriter)
#include "tst_ProfileWriter.moc"
