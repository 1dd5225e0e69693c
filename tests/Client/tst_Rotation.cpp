// The automatic change with its policy, against the reference service and the simulated
// tunnel: each kind of pool gives a new line and a new address at every change, an address the
// repeat rule refuses is changed at once for the pool's next line until the pool is exhausted
// (and says so), and the cycle lasts its length with the jitter, on an injected clock.
#include "Client/AddressLog.h"
#include "Client/ConnectionCycle.h"
#include "Client/RotationPolicy.h"
#include "Storage/AddressHistory.h"
#include "Storage/FavouriteLines.h"
#include "Storage/RecentLines.h"
#include "VpnServiceFixture.h"

#include <QSignalSpy>

#include <algorithm>

namespace {
const QDateTime T0 = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
const QStringList ThreeLines{QStringLiteral("127.16.0.2"), QStringLiteral("127.16.0.3"),
                             QStringLiteral("127.16.0.4")};
} // namespace

class tst_Rotation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyChangeBringsANewAddress_data();
    void everyChangeBringsANewAddress();
    void refusedAddressesTryTheNextLineUntilThePoolIsExhausted();
    void addressOfTheTunnelBeingLeftIsNotJudged();
    void cycleLastsItsLengthWithTheJitter();

private:
    // Prepares the pool; false when it has no lines.
    bool usePool(const RotationPoolChoice &choice);
    QStringList waitForAddresses(QSignalSpy &spy, int count);

    VpnServiceFixture m_fx;
    std::unique_ptr<AddressHistory> m_history;
    std::unique_ptr<FavouriteLines> m_favourites;
    std::unique_ptr<RecentLines> m_recent;
    std::unique_ptr<RotationPolicy> m_policy;
    std::unique_ptr<ConnectionCycle> m_cycle;
    std::unique_ptr<AddressLog> m_log;
    std::unique_ptr<QObject> m_tunnelWatch;
};

void tst_Rotation::init()
{
    QVERIFY(m_fx.start());
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    m_history = std::make_unique<AddressHistory>();
    m_favourites = std::make_unique<FavouriteLines>();
    m_recent = std::make_unique<RecentLines>();
    m_policy = std::make_unique<RotationPolicy>(m_history.get(), m_favourites.get());
    m_cycle = std::make_unique<ConnectionCycle>();
    m_log = std::make_unique<AddressLog>(m_cycle.get(), m_history.get(), m_recent.get());
    m_cycle->setRotationPolicy(m_policy.get());
    m_cycle->setCycleOverride(ConnectionCycle::MinimumCycleSeconds);
    m_cycle->start();
    // The simulated tunnel goes nowhere: the service is told which line it would lead to (a
    // change made before the old tunnel went moves it without a status).
    m_tunnelWatch = std::make_unique<QObject>();
    auto follow = [this] {
        VpnManager &vpn = VpnManager::sharedManager();
        if (vpn.connection().status() == VpnBackend::Connected && vpn.protocolConfiguration())
            m_fx.service->tunnelLeadsTo(vpn.protocolConfiguration()->serverAddress);
    };
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, m_tunnelWatch.get(), follow);
    connect(&VpnManager::sharedManager(), &VpnManager::tunnelReplaced, m_tunnelWatch.get(), follow);
}

void tst_Rotation::cleanup()
{
    m_tunnelWatch.reset();
    m_log.reset();
    m_cycle.reset();
    m_policy.reset();
    m_recent.reset();
    m_favourites.reset();
    m_history.reset();
    m_fx.stop();
}

bool tst_Rotation::usePool(const RotationPoolChoice &choice)
{
    m_policy->setPool(choice);
    bool done = false;
    bool ok = false;
    m_policy->prepare([&](const std::optional<RotationPool::Failure> &failure) {
        ok = !failure;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 10000) && ok;
}

QStringList tst_Rotation::waitForAddresses(QSignalSpy &spy, int count)
{
    if (!QTest::qWaitFor([&] { return spy.size() >= count; }, 15000))
        return {};
    QStringList addresses;
    for (const QList<QVariant> &arguments : std::as_const(spy))
        addresses << arguments.first().toString();
    return addresses;
}

void tst_Rotation::everyChangeBringsANewAddress_data()
{
    QTest::addColumn<QString>("pool");
    QTest::addColumn<QStringList>("lines"); // the lines in the order they must come; empty: any
    QTest::newRow("three hand-picked lines") << "lines:" + ThreeLines.join(',') << ThreeLines;
    QTest::newRow("the favourites") << "favourites" << ThreeLines;
    QTest::newRow("a city") << "city:北京/东城" << QStringList();
    QTest::newRow("a province") << "province:山西" << QStringList();
    QTest::newRow("any line") << "any" << QStringList();
}

void tst_Rotation::everyChangeBringsANewAddress()
{
    QFETCH(QString, pool);
    QFETCH(QStringList, lines);
    for (const QString &address : ThreeLines) {
        SavedLine line;
        line.ipNum = address;
        QVERIFY(m_favourites->add(line));
    }
    const RotationPoolChoice choice = *RotationPoolChoice::fromText(pool);
    QVERIFY(usePool(choice));
    QSignalSpy addresses(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    QSignalSpy requested(m_cycle.get(), &ConnectionCycle::lineRequested);

    m_cycle->connectFromPool();
    QCOMPARE(waitForAddresses(addresses, 1).size(), 1);
    for (int change = 2; change <= 3; ++change) {
        m_cycle->reConnect(); // what the cycle's timer does
        QCOMPARE(waitForAddresses(addresses, change).size(), change);
    }
    const QStringList seen = waitForAddresses(addresses, 3);
    QCOMPARE(QSet<QString>(seen.cbegin(), seen.cend()).size(), 3);

    QStringList used;
    for (const QList<QVariant> &arguments : std::as_const(requested))
        used << *arguments.first().value<ServiceLine>().ip_num;
    QCOMPARE(used.size(), 3);
    if (!lines.isEmpty())
        QCOMPARE(used, lines);
    else if (choice.kind != RotationPoolChoice::Kind::Any)
        QCOMPARE(QSet<QString>(used.cbegin(), used.cend()).size(), 3); // each line once a round
    for (const QString &ipNum : used) {
        const auto it = std::find_if(m_fx.service->lines().lines().cbegin(),
                                     m_fx.service->lines().lines().cend(),
                                     [&](const CatalogueLine &l) { return l.ipNum == ipNum; });
        QVERIFY(it != m_fx.service->lines().lines().cend());
        QVERIFY(choice.province.isEmpty() || it->province == choice.province);
        QVERIFY(choice.city.isEmpty() || it->city == choice.city);
    }
    // Every address is in the history with its line, the last one still held.
    const QList<AddressRecord> records = m_history->records();
    QCOMPARE(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(records.at(i).ip, seen.at(i));
        QCOMPARE(records.at(i).line.ipNum, used.at(i));
    }
    QVERIFY(records.last().isOpen());
}

void tst_Rotation::refusedAddressesTryTheNextLineUntilThePoolIsExhausted()
{
    // Three lines whose exits keep their addresses, all of them held lately.
    const QStringList pinned{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2"),
                             QStringLiteral("192.0.2.3")};
    for (int i = 0; i < 3; ++i) {
        m_fx.service->publicAddress().pin(ThreeLines.at(i), pinned.at(i));
        AddressRecord r;
        r.start = QDateTime::currentDateTimeUtc().addSecs(-600 + i * 60);
        r.end = r.start.addSecs(50);
        r.ip = pinned.at(i);
        r.line.ipNum = ThreeLines.at(i);
        QVERIFY(m_history->begin(r));
    }
    m_policy->setRepeatRule(AddressRepeatRule(3));
    QVERIFY(usePool(RotationPoolChoice::ofLines(ThreeLines)));
    QSignalSpy refused(m_policy.get(), &RotationPolicy::addressRefused);
    QSignalSpy exhausted(m_policy.get(), &RotationPolicy::poolExhausted);
    QSignalSpy requested(m_cycle.get(), &ConnectionCycle::lineRequested);

    m_cycle->connectFromPool();
    QVERIFY(exhausted.wait(20000));
    // Each line tried once, the first two refused; the third is kept, with the tunnel up.
    QCOMPARE(requested.size(), 3);
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.at(0).at(0).toString(), pinned.at(0));
    QCOMPARE(refused.at(1).at(0).toString(), pinned.at(1));
    QCOMPARE(exhausted.first().at(0).toString(), pinned.at(2));
    QCOMPARE(exhausted.first().at(1).toInt(), 3);
    QCOMPARE(m_cycle->display(), ConnectionCycle::Display::Connected);
    QCOMPARE(m_cycle->currentIp(), pinned.at(2));
    QVERIFY(m_cycle->cycleTimerActive());
    // The addresses held for a moment are in the history as well.
    QCOMPARE(m_history->records().size(), 6);

    // A new line in the pool whose address is new: the next change takes it and keeps it.
    const QString fourth = QStringLiteral("127.16.0.5");
    m_policy->setPool(RotationPoolChoice::ofLines({fourth}));
    QVERIFY(usePool(RotationPoolChoice::ofLines({fourth})));
    QSignalSpy addresses(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    m_cycle->reConnect();
    QVERIFY(addresses.wait(15000));
    QVERIFY(!pinned.contains(m_cycle->currentIp()));
    QCOMPARE(exhausted.size(), 1);
    QCOMPARE(refused.size(), 2);
}

void tst_Rotation::addressOfTheTunnelBeingLeftIsNotJudged()
{
    // Up on the first line, whose exit keeps an address the rule refuses (it was held lately).
    const QString held = QStringLiteral("192.0.2.1");
    const QString next = QStringLiteral("192.0.2.2");
    m_fx.service->publicAddress().pin(ThreeLines.at(0), held);
    m_fx.service->publicAddress().pin(ThreeLines.at(1), next);
    AddressRecord r;
    r.start = QDateTime::currentDateTimeUtc().addSecs(-600);
    r.end = r.start.addSecs(50);
    r.ip = held;
    r.line.ipNum = ThreeLines.at(0);
    QVERIFY(m_history->begin(r));
    m_policy->setRepeatRule(AddressRepeatRule(3));
    QVERIFY(usePool(RotationPoolChoice::ofLines(ThreeLines.mid(1))));
    m_cycle->setRotationPolicy(nullptr);
    ServiceLine first;
    first.ip_num = ThreeLines.at(0);
    first.city = QStringLiteral("东城");
    QSignalSpy addresses(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    m_cycle->connectToLine(first);
    QCOMPARE(waitForAddresses(addresses, 1), QStringList{held});

    // The rotation's change begins, and the tunnel in use is looked up again meanwhile (a new
    // process finds it up, as a rotate started from a held tunnel does): that address is not
    // the change's, and refuses nothing.
    m_cycle->setRotationPolicy(m_policy.get());
    QSignalSpy refused(m_policy.get(), &RotationPolicy::addressRefused);
    QSignalSpy requested(m_cycle.get(), &ConnectionCycle::lineRequested);
    // The next tunnel takes longer to come up than the lookup asks again for a new address.
    m_fx.simulated->setDelays(5000, 20);
    const int checks = m_fx.service->requestCount(QStringLiteral("api/account/chk_account_enable"));
    m_cycle->reConnect();
    QTRY_COMPARE(m_fx.service->requestCount(QStringLiteral("api/account/chk_account_enable")),
                 checks + 1);
    // The tunnel in use still leads to the first line.
    m_fx.service->tunnelLeadsTo(ThreeLines.at(0));
    m_cycle->setGetIP();
    QCOMPARE(waitForAddresses(addresses, 2).value(1), held);
    QVERIFY(m_cycle->isReconnect());
    QCOMPARE(refused.size(), 0);
    // The change lands on the pool's next line, with an address of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cycle->isReconnect(), 10000);
    const QStringList seen = waitForAddresses(addresses, 3);
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(2), next);
    QCOMPARE(refused.size(), 0);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(*requested.first().first().value<ServiceLine>().ip_num, ThreeLines.at(1));
}

void tst_Rotation::cycleLastsItsLengthWithTheJitter()
{
    QDateTime now = T0;
    m_policy->setClock([&now] { return now; });
    m_policy->setJitter(CycleJitter(15, [](quint32 bound) { return bound - 1; })); // + 15 s
    m_cycle->setCycleOverride(60);
    QVERIFY(usePool(RotationPoolChoice::inCity(QStringLiteral("东城"))));
    QSignalSpy scheduled(m_cycle.get(), &ConnectionCycle::nextChangeScheduled);
    m_cycle->connectFromPool();
    QVERIFY(scheduled.wait(15000));
    QCOMPARE(m_cycle->cycleTimerInterval(), 75000);
    QCOMPARE(m_cycle->nextChangeAt(), T0.addSecs(75));
    QCOMPARE(scheduled.last().first().toDateTime(), T0.addSecs(75));

    // The user's disconnect: nothing is armed any more.
    m_cycle->disconnectTunnel();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Idle);
    QVERIFY(!m_cycle->nextChangeAt().isValid());
    QVERIFY(!m_cycle->cycleTimerActive());
    QVERIFY(!scheduled.last().first().toDateTime().isValid());
}

QTEST_GUILESS_MAIN(tst_Rotation)
#include "tst_Rotation.moc"
