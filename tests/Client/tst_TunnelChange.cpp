// One change of the tunnel against the reference service with a simulated tunnel: what each
// answer of the account check leads to, the three roads a tunnel comes up by (a start, a
// replacement beside the tunnel in use, a stop then a start), a move that asks the service
// before anything of the tunnel in use changes, and the fixed profile that asks nobody.
#include "../UI/Connection/ScriptedStatusBackend.h"
#include "Client/TunnelChange.h"
#include "VpnServiceFixture.h"

#include "Firewall/LeakProtection.h"

#include <QSignalSpy>

namespace {

// Serves two uses: the counters read how often this path was asked, and odd answers are planted on
// it. Both have to name the same path, or a count would say nothing about the answer under test.
const QString CheckPath = QStringLiteral("api/account/chk_account_enable");

VpnConnection &connection()
{
    return VpnManager::sharedManager().connection();
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so a row
// starts with a newly started fixture. The absolute request counts below, such as 1 in
// accountCheckOutcomes and 0 in fixedProfileAsksNobody, rely on that.
class tst_TunnelChange : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void accountCheckOutcomes_data();
    void accountCheckOutcomes();
    void roads_data();
    void roads();
    void moveAsksBeforeAnythingChanges();
    void fixedProfileAsksNobody();
    void startRefusedByTheBackend();

private:
    // Runs a change to server and waits for its end.
    std::optional<TunnelChange::Result> change(const QString &server, bool fixed = false);
    // Brings a tunnel up to server as a first connect does.
    bool connectTo(const QString &server);

    VpnServiceFixture m_fx;
    // Declared before m_change, which is built from it; members are destroyed in reverse order, so
    // the change ends first even when cleanup did not run.
    std::unique_ptr<LeakProtection> m_protection;
    std::unique_ptr<TunnelChange> m_change;
};

void tst_TunnelChange::init()
{
    QVERIFY(m_fx.start());
    // No firewall helper here: protection is off, and asked nothing.
    LeakProtection::setMode(LeakProtection::Mode::Off);
    m_protection = std::make_unique<LeakProtection>();
    m_change = std::make_unique<TunnelChange>(*m_protection);
}

void tst_TunnelChange::cleanup()
{
    // Reverse order of init: the change goes before the protection it was given, and both go
    // before the service and tunnel they work against.
    m_change.reset();
    m_protection.reset();
    m_fx.stop();
}

// Comes back empty when the change does not end in time, so callers verify the optional before
// they read through it. It runs the event loop while it waits, which lets the account check and
// the tunnel make progress.
std::optional<TunnelChange::Result> tst_TunnelChange::change(const QString &server, bool fixed)
{
    std::optional<TunnelChange::Result> result;
    // Connected before begin, so that a finished signal sent from inside begin is caught as well.
    QMetaObject::Connection c = connect(m_change.get(), &TunnelChange::finished, this,
                                        [&](const TunnelChange::Result &r) { result = r; });
    m_change->begin(server, fixed);
    // The condition is tested before any waiting, so a result that is already there returns at
    // once; otherwise the limit is 10 seconds.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        qWarning() << "the change did not end";
    // The slot writes to a local variable. After a timeout the change may still finish later, and
    // without this the slot would write to a stack frame that is gone.
    disconnect(c);
    return result;
}

// Needs a logged-in user, since the change goes through the account check. It asks for a connected
// status besides the result, so a test that moves on from here really has a tunnel to move from.
bool tst_TunnelChange::connectTo(const QString &server)
{
    const auto result = change(server);
    return result && result->failure == TunnelChange::Failure::None &&
           connection().status() == VpnBackend::Connected;
}

void tst_TunnelChange::accountCheckOutcomes_data()
{
    using F = TunnelChange::Failure;
    // An empty situation leaves the service to answer as it normally does. For detail, empty means
    // the text is not compared, "?" means it must not be empty, and anything else must be how the
    // text begins.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<TunnelChange::Failure>("failure");
    QTest::addColumn<QString>("detail"); // the start of it
    QTest::newRow("super VIP: the tunnel comes up") << "demo01"
                                                    << "" << F::None << "";
    QTest::newRow("code 1 without s_vip") << "guest01"
                                          << "" << F::NotVip << "";
    QTest::newRow("session expired") << "demo01"
                                     << "expired" << F::SessionExpired << "";
    // Goes with lastHours set to 0 in the test; the expected detail is the service's own message,
    // passed on to the caller.
    QTest::newRow("other code: its message")
        << "demo01"
        << "notime" << F::Refused << "账户剩余时间不足，请购买套餐";
    QTest::newRow("the service's refusal") << "demo01"
                                           << "refused" << F::Refused << "";
    // Without a usable answer the caller hears why at once instead of waiting for a tunnel.
    QTest::newRow("undecodable answer") << "demo01"
                                        << "notjson" << F::NoAnswer << "?";
    QTest::newRow("ret 2") << "demo01"
                           << "rettwo" << F::NoAnswer << "the service's answer carries no result";
    QTest::newRow("status 500") << "demo01"
                                << "500" << F::NoAnswer << "?";
}

void tst_TunnelChange::accountCheckOutcomes()
{
    QFETCH(QString, user);
    QFETCH(QString, situation);
    QFETCH(TunnelChange::Failure, failure);
    QFETCH(QString, detail);
    // The login comes before the situation is arranged, because a session has to exist before it
    // can expire. Any user other than demo01 gets the guest password, so a row with a third
    // account needs a change here.
    QVERIFY(m_fx.login(user, user == QLatin1String("demo01") ? QStringLiteral("demo123456")
                                                             : QStringLiteral("guest123456")));
    if (situation == QLatin1String("expired"))
        m_fx.service->expireSessions();
    if (situation == QLatin1String("notime"))
        m_fx.service->accounts().findByName(user)->lastHours = 0;
    // Covers just the situations that replace the service's answer. The empty one, "expired" and
    // "notime" are not in it, and a misspelt name would quietly run as a normal answer.
    const QHash<QString, OddAnswer> odd{{QStringLiteral("refused"), OddAnswer::Refused},
                                        {QStringLiteral("notjson"), OddAnswer::NotJson},
                                        {QStringLiteral("rettwo"), OddAnswer::RetTwo},
                                        {QStringLiteral("500"), OddAnswer::ServerError}};
    if (odd.contains(situation))
        m_fx.service->setOddAnswer(CheckPath, odd.value(situation));

    const auto result = change(QStringLiteral("127.0.0.5"));
    QVERIFY(result);
    QCOMPARE(result->failure, failure);
    // "?": some words of why, whatever they are.
    if (detail == QLatin1String("?"))
        QVERIFY(!result->detail.isEmpty());
    else if (!detail.isEmpty())
        QVERIFY2(result->detail.startsWith(detail), qPrintable(result->detail));
    // One request whatever the outcome: a bad or missing answer must not lead to a second try.
    QCOMPARE(m_fx.service->requestCount(CheckPath), 1);
    if (failure == TunnelChange::Failure::None) {
        QCOMPARE(connection().status(), VpnBackend::Connected);
        QCOMPARE(connection().tunnelServer(), QStringLiteral("127.0.0.5"));
    } else {
        // The profile is saved and enabled, but nothing was started.
        QCOMPARE(connection().status(), VpnBackend::Disconnected);
        QVERIFY(VpnManager::sharedManager().isEnabled());
    }
}

void tst_TunnelChange::roads_data()
{
    QTest::addColumn<bool>("fromATunnel");
    QTest::addColumn<bool>("backendReplaces");
    QTest::addColumn<TunnelChange::Road>("road");
    QTest::addColumn<QList<int>>("statuses");
    using S = VpnBackend;
    // The backend could replace here, yet the road is a start: with no tunnel in use there is
    // nothing to replace.
    QTest::newRow("no tunnel: a start")
        << false << true << TunnelChange::Road::Start << QList<int>{S::Connecting, S::Connected};
    // An empty list is a strict expectation: not one status signal may arrive after the service
    // has allowed the change.
    QTest::newRow("two tunnels at once: the status never leaves connected")
        << true << true << TunnelChange::Road::Replace << QList<int>{};
    QTest::newRow("one at a time: down, then up")
        << true << false << TunnelChange::Road::StopThenStart
        << QList<int>{S::Disconnecting, S::Disconnected, S::Connecting, S::Connected};
}

void tst_TunnelChange::roads()
{
    QFETCH(bool, fromATunnel);
    QFETCH(bool, backendReplaces);
    QFETCH(TunnelChange::Road, road);
    QFETCH(QList<int>, statuses);
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    // Set before the first tunnel comes up, so both changes of the row run with the same backend
    // ability.
    m_fx.simulated->setReplaces(backendReplaces);
    if (fromATunnel)
        QVERIFY(connectTo(QStringLiteral("127.0.0.5")));
    // What the tunnel does once the service said yes.
    QList<int> seen;
    // Stays false until the allowed signal, so statuses reported while the service is still being
    // asked are left out of the comparison.
    bool recording = false;
    // The context object of both connections. It is declared after the variables the slots write
    // to, so it is destroyed before them and cuts the slots off from a manager that lives on.
    QObject scope;
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, &scope,
            [&](VpnBackend::Status s) {
                if (recording)
                    seen << s;
            });
    QSignalSpy allowed(m_change.get(), &TunnelChange::allowed);
    connect(m_change.get(), &TunnelChange::allowed, &scope, [&] { recording = true; });
    // With fromATunnel the first connect has already made a check, so the count goes from 1 to 2;
    // without it, from 0 to 1. Comparing with the earlier value suits both.
    const int checksBefore = m_fx.service->requestCount(CheckPath);

    const auto result = change(QStringLiteral("127.0.0.6"));
    QVERIFY(result);
    QCOMPARE(result->failure, TunnelChange::Failure::None);
    QCOMPARE(result->road, road);
    QCOMPARE(seen, statuses);
    QCOMPARE(allowed.count(), 1);
    QCOMPARE(m_fx.service->requestCount(CheckPath), checksBefore + 1);
    QCOMPARE(connection().status(), VpnBackend::Connected);
    QCOMPARE(connection().tunnelServer(), QStringLiteral("127.0.0.6"));
    QCOMPARE(m_change->from(), fromATunnel ? QStringLiteral("127.0.0.5") : QString());
}

void tst_TunnelChange::moveAsksBeforeAnythingChanges()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    QVERIFY(connectTo(QStringLiteral("127.0.0.5")));
    // The hours run out after the first tunnel is up, so the first check passes and the one for
    // the move is refused.
    m_fx.service->accounts().findByName(QStringLiteral("demo01"))->lastHours = 0;
    // Records from the start of the move, unlike roads, because a refused move may not cause any
    // status change at all.
    QList<int> seen;
    QObject scope;
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, &scope,
            [&seen](VpnBackend::Status s) { seen << s; });

    const auto result = change(QStringLiteral("127.0.0.6"));
    QVERIFY(result);
    QCOMPARE(result->failure, TunnelChange::Failure::Refused);
    // The tunnel in use, and the profile it was made from, are as they were.
    QCOMPARE(seen, QList<int>());
    QCOMPARE(connection().status(), VpnBackend::Connected);
    QCOMPARE(connection().tunnelServer(), QStringLiteral("127.0.0.5"));
    // A second manager loads the stored profile, so the comparison sees what was saved and not
    // what the shared manager holds in memory.
    VpnManager reader;
    reader.setBackend(std::make_unique<SimulatedBackend>());
    // A text that is not empty, so the wait below can pass only after the callback has run and
    // reported no error.
    QString error = QStringLiteral("not called");
    reader.loadFromPreferences([&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    QCOMPARE(reader.protocolConfiguration()->serverAddress, QStringLiteral("127.0.0.5"));
}

void tst_TunnelChange::fixedProfileAsksNobody()
{
    // No login comes first and the server is left empty: the fixed profile needs no session, and
    // its address comes from the settings.
    const auto result = change(QString(), true);
    QVERIFY(result);
    QCOMPARE(result->failure, TunnelChange::Failure::None);
    QCOMPARE(m_fx.service->requestCount(CheckPath), 0);
    QCOMPARE(connection().status(), VpnBackend::Connected);
    QCOMPARE(connection().tunnelServer(), m_fx.settings.fixedServerAddress);
}

void tst_TunnelChange::startRefusedByTheBackend()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    // A backend that keeps the profile but will not start it: said at once, nothing waits.
    auto refusing = std::make_unique<ScriptedStatusBackend>();
    refusing->refuseStart = QStringLiteral("charon is not running");
    // Swapped after the login and before the change, so the account check succeeds and the refusal
    // can come from the backend alone.
    VpnManager::sharedManager().setBackend(std::move(refusing));
    // The manager now runs another backend, so the fixture must not go on pointing at the
    // simulated one.
    m_fx.simulated = nullptr;
    const auto result = change(QStringLiteral("127.0.0.5"));
    QVERIFY(result);
    QCOMPARE(result->failure, TunnelChange::Failure::StartRefused);
    QCOMPARE(result->detail, QStringLiteral("charon is not running"));
    // A start refused by the backend never reached negotiation, and the result has to tell this
    // apart from a tunnel that failed later.
    QVERIFY(!result->negotiated);
}

QTEST_GUILESS_MAIN(tst_TunnelChange)
#include "tst_TunnelChange.moc"
