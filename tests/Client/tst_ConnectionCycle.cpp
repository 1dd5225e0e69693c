// The logic of the connection screen against the reference service with a simulated tunnel:
// which line is used, the status dispatch, the public address, the cycle and its floor.
#include "Client/ConnectionCycle.h"
#include "Client/ProfileWriter.h"
#include "Storage/Settings.h"
#include "VpnServiceFixture.h"

#include <QSignalSpy>

namespace {
// The tests judge what the cycle asked of the service by how often these paths were requested,
// which the reference service counts.
const QString LookupPath = QStringLiteral("ip/lookup");
const QString RandomPath = QStringLiteral("api/server/get_rand_srv");
const QString CheckPath = QStringLiteral("api/account/chk_account_enable");
} // namespace

// Qt Test runs init and cleanup around each test function and each row of its _data function, so a
// row starts with a new cycle and carries no choice, override or progress over in the object
// itself.
class tst_ConnectionCycle : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cycleLengthHasAFloor_data();
    void cycleLengthHasAFloor();
    void addressToConnectTo_data();
    void addressToConnectTo();
    void incompleteLinesAreIgnored_data();
    void incompleteLinesAreIgnored();
    void randomLineIsShownButNotRemembered();
    void statusDrivesTheDisplay();
    void counterStopsAt99();
    void reconnectGoesBackToTheChosenLine_data();
    void reconnectGoesBackToTheChosenLine();
    void lookupAsksAgainWhileTheOldAddressShows();
    void expiredSessionIsSignalled();
    void noTimeLeftAsksForThePrompt();

private:
    VpnServiceFixture m_fx;
    // Made in init once the fixture is up and destroyed in cleanup before the fixture stops, so it
    // does not outlive the service and the simulated tunnel it talks to.
    std::unique_ptr<ConnectionCycle> m_cycle;
};

void tst_ConnectionCycle::init()
{
    // The service has to be up before the cycle is made and started. QVERIFY returns from init on
    // failure, so then no cycle is made.
    QVERIFY(m_fx.start());
    m_cycle = std::make_unique<ConnectionCycle>();
    m_cycle->start();
}

void tst_ConnectionCycle::cleanup()
{
    // The reverse of the order in init: the cycle goes first, while the fixture is still there.
    m_cycle.reset();
    m_fx.stop();
}

// An override takes the place of the stored length, and the floor of 10 applies to whichever of
// the two was taken: stored 30 with an override of 3 gives 10, stored 5 with an override of 25
// gives 25.
void tst_ConnectionCycle::cycleLengthHasAFloor_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("override"); // 0: none
    QTest::addColumn<int>("seconds");
    QTest::newRow("stored 5 reads as 10") << 5 << 0 << 10;
    QTest::newRow("stored 30") << 30 << 0 << 30;
    QTest::newRow("override below the floor") << 30 << 3 << 10;
    QTest::newRow("override") << 5 << 25 << 25;
}

void tst_ConnectionCycle::cycleLengthHasAFloor()
{
    QFETCH(int, stored);
    // The word override is reserved only in a member function's declaration, so it can name a
    // variable here.
    QFETCH(int, override);
    QFETCH(int, seconds);
    Settings::setValue(Settings::CycleSeconds, stored);
    // The rows without an override depend on this setting: with auto-connect off and no override
    // the timer stays still, as statusDrivesTheDisplay checks.
    Settings::setValue(Settings::AutoConnect, true);
    if (override)
        m_cycle->setCycleOverride(override);
    QCOMPARE(m_cycle->cycleSeconds(), seconds);
    m_cycle->cycleAutoReconnect();
    QVERIFY(m_cycle->cycleTimerActive());
    // The timer counts in milliseconds: a length of 10 s has to show as 10000.
    QCOMPARE(m_cycle->cycleTimerInterval(), seconds * 1000);
    // Back to off, the state in which statusDrivesTheDisplay expects no cycle timer after
    // connecting.
    Settings::setValue(Settings::AutoConnect, false);
}

// An address counts as a stored choice only together with a name. An empty expected value stands
// for currentConnectIP returning nothing, which leads to a random line.
void tst_ConnectionCycle::addressToConnectTo_data()
{
    QTest::addColumn<QString>("storedIp");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("chosen");   // a line chosen in this run
    QTest::addColumn<QString>("expected"); // empty: none (a random line)
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("address without a name is no choice") << "127.0.0.9"
                                                         << ""
                                                         << ""
                                                         << "";
    QTest::newRow("stored choice") << "127.0.0.9"
                                   << "临汾"
                                   << ""
                                   << "127.0.0.9";
    QTest::newRow("this run's choice first") << "127.0.0.9"
                                             << "临汾"
                                             << "127.0.0.10"
                                             << "127.0.0.10";
}

void tst_ConnectionCycle::addressToConnectTo()
{
    QFETCH(QString, storedIp);
    QFETCH(QString, storedName);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    Settings::setValue(Settings::ChosenLineAddress, storedIp);
    Settings::setValue(Settings::ChosenLineName, storedName);
    // Rows with an empty chosen column skip this block and rest on the settings alone.
    if (!chosen.isEmpty()) {
        ServiceLine line;
        line.ip_num = chosen;
        // The line gets a city but no name, so the name shown after the choice has to come from
        // the city.
        line.city = QStringLiteral("太原");
        QSignalSpy named(m_cycle.get(), &ConnectionCycle::chosenLineNameChanged);
        m_cycle->chooseLine(line);
        QCOMPARE(m_cycle->chosenLineName(), QStringLiteral("太原"));
        QCOMPARE(named.size(), 1);
        QCOMPARE(Settings::text(Settings::ChosenLineAddress), chosen);
    }
    const auto address = m_cycle->currentConnectIP();
    // Nothing becomes a null QString, which compares equal to the empty text of the row.
    QCOMPARE(address.value_or(QString()), expected);
    // The CLI's choice overrides the stored one either way.
    m_cycle->setLineOverride(QString());
    // An empty override is a choice of its own: no address, even in the rows where one is stored
    // or was chosen in this run.
    QVERIFY(!m_cycle->currentConnectIP());
    m_cycle->setLineOverride(QStringLiteral("127.0.0.11"));
    QCOMPARE(*m_cycle->currentConnectIP(), QStringLiteral("127.0.0.11"));
}

void tst_ConnectionCycle::incompleteLinesAreIgnored_data()
{
    QTest::addColumn<QString>("ipNum");
    QTest::addColumn<QString>("city");
    QTest::newRow("no address") << ""
                                << "大同";
    QTest::newRow("no city") << "127.0.0.12"
                             << "";
}

// A line needs both an address and a city. One without either is dropped by connectToLine before a
// connection is requested and before anything is remembered.
void tst_ConnectionCycle::incompleteLinesAreIgnored()
{
    QFETCH(QString, ipNum);
    QFETCH(QString, city);
    // Logged in first, so that a missing session cannot be the reason why no connection is
    // requested.
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    ServiceLine line;
    // An empty column leaves the field as ServiceLine makes it, instead of assigning an empty
    // text.
    if (!ipNum.isEmpty())
        line.ip_num = ipNum;
    if (!city.isEmpty())
        line.city = city;
    QSignalSpy requested(m_cycle.get(), &ConnectionCycle::connectRequested);
    m_cycle->connectToLine(line);
    // Runs the event loop for a moment, so that a request made with a delay would still be counted
    // below.
    QTest::qWait(100);
    QCOMPARE(requested.size(), 0);
    QVERIFY(Settings::text(Settings::ChosenLineAddress).isEmpty());
    QVERIFY(m_cycle->chosenLineName().isEmpty());
}

// With nothing chosen, connectVPN asks the service for a random line. Its name is shown in this
// run, but the settings stay empty, so a later run would not take it for the user's choice.
void tst_ConnectionCycle::randomLineIsShownButNotRemembered()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    QVERIFY(m_cycle->chosenLineName().isEmpty());
    // Set up before connecting, as the address may be reported as soon as the tunnel is up.
    QSignalSpy address(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    m_cycle->connectVPN();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Connected);
    QCOMPARE(m_fx.service->requestCount(RandomPath), 1);
    QVERIFY(!m_cycle->chosenLineName().isEmpty());
    QVERIFY(Settings::text(Settings::ChosenLineName).isEmpty());
    QVERIFY(Settings::text(Settings::ChosenLineAddress).isEmpty());
    // The lookup is a request of its own after the tunnel is up, so Connected does not yet mean
    // that the address is known.
    QTRY_COMPARE(address.size(), 1);
    const QString ip = m_fx.service->publicAddress().address();
    QCOMPARE(m_cycle->currentIp(), ip);
    QCOMPARE(address.first(), (QVariantList{ip, m_fx.service->publicAddress().province(),
                                            m_fx.service->publicAddress().city()}));
    QCOMPARE(m_cycle->currentProvince(), m_fx.service->publicAddress().province());
    QCOMPARE(m_cycle->currentCity(), m_fx.service->publicAddress().city());

    // The one-click button on a connected tunnel only stops it.
    m_cycle->connectVPN();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Idle);
    // Still one random request: the second press did not connect again.
    QCOMPARE(m_fx.service->requestCount(RandomPath), 1);
}

void tst_ConnectionCycle::statusDrivesTheDisplay()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    // The long first delay keeps the tunnel connecting while the counter takes several steps and
    // the button is pressed.
    m_fx.simulated->setDelays(1000, 20);
    QSignalSpy percent(m_cycle.get(), &ConnectionCycle::progressChanged);
    m_cycle->setLineOverride(QStringLiteral("127.0.0.5"));
    m_cycle->connectIP();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Connecting);
    // Progress starts at 10, not 0, and rises by one a step: the first two signals carry 10 and
    // 11.
    QCOMPARE(percent.first().first().toInt(), 10);
    QTRY_VERIFY(percent.size() >= 3);
    QCOMPARE(percent.at(1).first().toInt(), 11);
    // Pressing while connecting asks again instead of stopping.
    const int checks = m_fx.service->requestCount(CheckPath);
    m_cycle->connectVPN();
    // One more than before the press: connectVPN repeats the account check, and the connection
    // still completes afterwards.
    QTRY_COMPARE(m_fx.service->requestCount(CheckPath), checks + 1);
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Connected);
    QCOMPARE(m_cycle->timerNum(), 10);
    QVERIFY(!m_cycle->cycleTimerActive()); // auto-connect is off
}

// Steps the counter by hand through process() instead of waiting for its timer, so the end of the
// range is reached without the real 8.9 s.
void tst_ConnectionCycle::counterStopsAt99()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    // Far longer than the test runs, so the tunnel is still connecting when the counter reaches
    // its end.
    m_fx.simulated->setDelays(60000, 20);
    m_cycle->setLineOverride(QStringLiteral("127.0.0.5"));
    m_cycle->connectIP();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Connecting);
    // A negotiation longer than 8.9 s: the counter reaches 99% and stands still there.
    while (m_cycle->progress() != 99)
        m_cycle->process();
    // One step beyond the end. From 10 to 99 is 89 steps, 8.9 s at 100 ms each; this one has to
    // leave 99 standing, while timerNum goes back to 10.
    m_cycle->process();
    QCOMPARE(m_cycle->timerNum(), 10);
    QCOMPARE(m_cycle->progress(), 99);
    // Long enough for about three more steps, so a timer still running would show in the progress.
    QTest::qWait(300);
    QCOMPARE(m_cycle->progress(), 99);
}

// The statuses column holds the changes expected during the reconnect alone, in order. An empty
// list means that the manager reports none.
void tst_ConnectionCycle::reconnectGoesBackToTheChosenLine_data()
{
    QTest::addColumn<bool>("backendReplaces");
    QTest::addColumn<QList<int>>("statuses");
    // Two tunnels at once: the next comes up beside the current one, the status stays.
    QTest::newRow("make before break") << true << QList<int>{};
    QTest::newRow("break before make")
        << false
        << QList<int>{VpnBackend::Disconnecting, VpnBackend::Disconnected, VpnBackend::Connecting,
                      VpnBackend::Connected};
}

void tst_ConnectionCycle::reconnectGoesBackToTheChosenLine()
{
    QFETCH(bool, backendReplaces);
    QFETCH(QList<int>, statuses);
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    m_fx.simulated->setReplaces(backendReplaces);
    ServiceLine line;
    line.ip_num = QStringLiteral("127.0.0.12");
    line.city = QStringLiteral("大同");
    m_cycle->connectToLine(line);
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Connected);
    // The first address must have arrived before the spy below is set up, or its signal would be
    // counted as the one that follows the reconnect.
    QTRY_VERIFY(!m_cycle->currentIp().isEmpty());
    m_cycle->setCycleOverride(10);
    // Statuses are kept as int so that they compare directly with the list of the row.
    QList<int> seen;
    QList<ConnectionCycle::Display> shown;
    // Declared after the two lists, so it is destroyed before them: its connections end first,
    // also when a failed check returns early, and no lambda writes to a list that is gone.
    QObject observer;
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, &observer,
            [&seen](VpnBackend::Status s) { seen << s; });
    connect(m_cycle.get(), &ConnectionCycle::displayChanged, &observer,
            [&shown](ConnectionCycle::Display d) { shown << d; });
    QSignalSpy switched(m_cycle.get(), &ConnectionCycle::tunnelSwitched);
    QSignalSpy address(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    const int checks = m_fx.service->requestCount(CheckPath);

    m_cycle->reConnect();
    // The flag is set within the call itself, before the event loop has run.
    QVERIFY(m_cycle->isReconnect());
    // Up again on the same line, asked first, and its address looked up again; the display
    // never goes idle on the way.
    QTRY_VERIFY(!m_cycle->isReconnect());
    QCOMPARE(seen, statuses);
    QVERIFY(!shown.contains(ConnectionCycle::Display::Idle));
    // tunnelSwitched stands for a new tunnel taking over from a live one. Breaking first goes
    // through the ordinary statuses and does not emit it.
    QCOMPARE(switched.size(), backendReplaces ? 1 : 0);
    QCOMPARE(m_fx.service->requestCount(CheckPath), checks + 1);
    QCOMPARE(VpnManager::sharedManager().connection().status(), VpnBackend::Connected);
    QCOMPARE(VpnManager::sharedManager().protocolConfiguration()->serverAddress,
             QStringLiteral("127.0.0.12"));
    // Counted over the whole test: neither the first connection nor the reconnect fell back to a
    // random line.
    QCOMPARE(m_fx.service->requestCount(RandomPath), 0);
    QTRY_COMPARE(address.size(), 1);
    // The timer is armed again after the reconnect with the override of 10 s, hence 10000 ms.
    QTRY_VERIFY(m_cycle->cycleTimerActive());
    QCOMPARE(m_cycle->cycleTimerInterval(), 10000);

    // A stop by the user ends the cycle.
    m_cycle->connectVPN();
    QTRY_COMPARE(m_cycle->display(), ConnectionCycle::Display::Idle);
    QVERIFY(!m_cycle->cycleTimerActive());
}

void tst_ConnectionCycle::lookupAsksAgainWhileTheOldAddressShows()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    QSignalSpy address(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    m_cycle->setLineOverride(QStringLiteral("127.0.0.5"));
    m_cycle->connectIP();
    QTRY_COMPARE(address.size(), 1);
    const QString first = m_cycle->currentIp();
    QCOMPARE(m_fx.service->requestCount(LookupPath), 1);

    // Connected again without an account check: the service still reports the old address,
    // so the lookup is asked again; once it changes, the new one is shown.
    m_cycle->setGetIP();
    // One lookup from the first connection, one after setGetIP and at least one retry. No address
    // is reported meanwhile, as the service still gives the old one.
    QTRY_COMPARE(m_fx.service->requestCount(LookupPath), 3);
    QCOMPARE(address.size(), 1);
    LineCatalogue &lines = m_fx.service->lines();
    // Moves the service on to its next address, which one of the remaining retries has to find.
    m_fx.service->publicAddress().advance(lines.provinces(),
                                          [&lines](const QString &p) { return lines.cities(p); });
    QTRY_COMPARE(address.size(), 2);
    QVERIFY(m_cycle->currentIp() != first);
    const int asked = m_fx.service->requestCount(LookupPath);
    // The bound is the first lookup, the one after setGetIP and its retries: 1 + 1 +
    // LookupRetries.
    QVERIFY2(asked <= 2 + ConnectionCycle::LookupRetries, qPrintable(QString::number(asked)));

    // An address that never changes is shown after the last retry.
    m_cycle->setGetIP();
    QTRY_COMPARE_WITH_TIMEOUT(address.size(), 3, 5000);
    // One lookup and every retry were used up before the unchanged address was reported.
    QCOMPARE(m_fx.service->requestCount(LookupPath), asked + 1 + ConnectionCycle::LookupRetries);
}

void tst_ConnectionCycle::expiredSessionIsSignalled()
{
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    // Only the service forgets the session; the client still holds its own and learns of the end
    // from the account check.
    m_fx.service->expireSessions();
    QSignalSpy expired(m_cycle.get(), &ConnectionCycle::sessionExpired);
    QSignalSpy reconnectFailed(m_cycle.get(), &ConnectionCycle::reconnectFailed);
    m_cycle->setLineOverride(QStringLiteral("127.0.0.5"));
    m_cycle->connectIP();
    QTRY_COMPARE(expired.size(), 1);
    QCOMPARE(reconnectFailed.size(), 0); // a user's press, not the cycle's
    QCOMPARE(m_cycle->display(), ConnectionCycle::Display::Idle);
}

void tst_ConnectionCycle::noTimeLeftAsksForThePrompt()
{
    QVERIFY(m_fx.login(QStringLiteral("guest01"), QStringLiteral("guest123456")));
    QSignalSpy prompt(m_cycle.get(), &ConnectionCycle::remainingTimePromptDue);
    QSignalSpy notVip(m_cycle.get(), &ConnectionCycle::notVip);
    m_cycle->setLineOverride(QStringLiteral("127.0.0.5"));
    m_cycle->connectIP();
    QTRY_COMPARE(prompt.size(), 1);
    // The argument of the signal tells the view whether to offer binding a phone.
    QCOMPARE(prompt.first().first().toBool(), true); // no phone bound: offer the binding
    QTRY_COMPARE(notVip.size(), 1);
    // The account check comes before the tunnel, so a refusal leaves the tunnel untouched.
    QCOMPARE(VpnManager::sharedManager().connection().status(), VpnBackend::Disconnected);
}

// A QCoreApplication is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(tst_ConnectionCycle)
#include "tst_ConnectionCycle.moc"
