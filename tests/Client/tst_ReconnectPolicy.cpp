// The reconnect policy against the reference service and a simulated tunnel, with logind and
// NetworkManager mocked on a private system bus: a drop, a resume and the network's return
// bring the tunnel back with a growing wait between attempts; a user's disconnect, a
// disconnect by another process and the setting switched off are never undone.
#include "Client/ConnectionCycle.h"
#include "Client/ConnectionIntent.h"
#include "Client/ReconnectPolicy.h"
#include "Platform/NetworkWatcher.h"
#include "Platform/SleepWatcher.h"
#include "Storage/Settings.h"
#include "VpnServiceFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

using CycleDisplay = ConnectionCycle::Display;

// Each test runs a real cycle, the two watchers and the policy, built afresh by init(), and
// follows one pattern: bring the tunnel up, disturb it through the simulated tunnel or a bus mock,
// then read what the policy signalled. Changes made through the mocks travel over the system bus,
// so they are awaited with qWaitFor. A drop of the simulated tunnel is expected to be handled
// before drop() returns. Proving that nothing happens takes a pause longer than the policy's next
// wait.
class tst_ReconnectPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void waitsGrowBoundedByAMinute();
    void aDropIsBroughtBack();
    void attemptsBackOffUntilTheUserDisconnects();
    void waitsForTheMachineToWakeUp();
    void waitsForTheNetworkToReturn();
    void leavesATunnelAloneThatOthersTookDown_data();
    void leavesATunnelAloneThatOthersTookDown();

private:
    bool connectOnce();
    static QDBusMessage mockCall(const QString &service, const QString &path,
                                 const QString &interface, const QString &method,
                                 const QVariantList &args);
    static void prepareForSleep(bool start);
    static void setNetworkManagerState(uint state);

    // Declared in order of dependency: the policy comes last, since it is handed raw pointers to
    // the cycle and both watchers.
    VpnServiceFixture m_fx;
    std::unique_ptr<ConnectionCycle> m_cycle;
    std::unique_ptr<SleepWatcher> m_sleep;
    std::unique_ptr<NetworkWatcher> m_network;
    std::unique_ptr<ReconnectPolicy> m_policy;
};

QDBusMessage tst_ReconnectPolicy::mockCall(const QString &service, const QString &path,
                                           const QString &interface, const QString &method,
                                           const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    // The call blocks until the mock answers. An error comes back as a reply of another type, so
    // callers check the type.
    return QDBusConnection::systemBus().call(call);
}

void tst_ReconnectPolicy::prepareForSleep(bool start)
{
    // EmitSignal takes the interface, the signal's name, its D-Bus signature and an array of its
    // values. The inner list is that array and holds the one boolean.
    const QDBusMessage reply = mockCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
         QStringLiteral("b"), QVariant::fromValue(QVariantList{start})});
    // QVERIFY2 leaves with a bare return, hence the void helper. A failure marks the test as
    // failed but returns only from here, not from the calling test.
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

void tst_ReconnectPolicy::setNetworkManagerState(uint state)
{
    const QDBusMessage reply = mockCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                        QStringLiteral("/org/freedesktop/NetworkManager"),
                                        QStringLiteral("org.freedesktop.DBus.Mock"),
                                        QStringLiteral("SetGlobalConnectionState"), {state});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

void tst_ReconnectPolicy::init()
{
    // Without a bus the watchers have no mocks to follow, so the tests are skipped, not failed.
    if (!QDBusConnection::systemBus().isConnected())
        QSKIP("no private system bus (run through tests/support/desktop-session.sh)");
    QVERIFY(m_fx.start());
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    m_cycle = std::make_unique<ConnectionCycle>();
    m_cycle->start();
    m_sleep = std::make_unique<SleepWatcher>(QDBusConnection::systemBus());
    m_network = std::make_unique<NetworkWatcher>(QDBusConnection::systemBus());
    // Both checks make sure the mocks are really being followed. With another network source,
    // setNetworkManagerState() would not steer the watcher and the offline test would prove
    // nothing.
    QVERIFY(m_sleep->isWatching());
    QCOMPARE(m_network->source(), NetworkWatcher::Source::NetworkManager);
    m_policy = std::make_unique<ReconnectPolicy>(m_cycle.get());
    m_policy->setWatchers(m_sleep.get(), m_network.get());
}

void tst_ReconnectPolicy::cleanup()
{
    // The policy goes first because it holds pointers to the objects released after it.
    m_policy.reset();
    m_network.reset();
    m_sleep.reset();
    m_cycle.reset();
    m_fx.stop();
    // The mock outlives a single test, so a test that stopped while offline would leave state 20
    // to the next one. State 70 puts the network back.
    if (QDBusConnection::systemBus().isConnected())
        setNetworkManagerState(70);
}

bool tst_ReconnectPolicy::connectOnce()
{
    m_cycle->connectIP();
    // False means the tunnel was not up within ten seconds. Callers wrap the call in QVERIFY so
    // that they stop there.
    return QTest::qWaitFor([this] { return m_cycle->display() == CycleDisplay::Connected; }, 10000);
}

void tst_ReconnectPolicy::waitsGrowBoundedByAMinute()
{
    QList<int> waits;
    for (int attempt = 1; attempt <= 9; ++attempt)
        waits << ReconnectPolicy::delayBeforeAttempt(attempt);
    // The wait doubles up to attempt 6 with 32 s. Attempt 7 would double to 64 s and is held at
    // 60, as are the later ones.
    QCOMPARE(waits, (QList<int>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

void tst_ReconnectPolicy::aDropIsBroughtBack()
{
    QVERIFY(connectOnce());
    // The spies are created once the tunnel is up, so signals from the first connect are not
    // counted.
    QSignalSpy scheduled(m_policy.get(), &ReconnectPolicy::attemptScheduled);
    QSignalSpy reconnected(m_policy.get(), &ReconnectPolicy::reconnected);
    m_fx.simulated->drop();
    // No event loop runs between the drop and these checks: the policy must have scheduled its
    // attempt by the time drop() returns.
    QVERIFY(m_policy->isReconnecting());
    QCOMPARE(scheduled.size(), 1);
    // The signal's second argument is the wait in seconds, 1 for a first attempt.
    QCOMPARE(scheduled.at(0).at(1).toInt(), 1);
    QVERIFY(QTest::qWaitFor([&] { return reconnected.size() == 1; }, 5000));
    QCOMPARE(reconnected.at(0).at(0).value<ReconnectPolicy::Trigger>(),
             ReconnectPolicy::Trigger::Dropped);
    QCOMPARE(m_cycle->display(), CycleDisplay::Connected);
    QVERIFY(!m_policy->isReconnecting());
    // The drop leaves the user's intent standing, unlike disconnectTunnel() in the next test.
    QVERIFY(ConnectionIntent::wanted());
}

void tst_ReconnectPolicy::attemptsBackOffUntilTheUserDisconnects()
{
    QVERIFY(connectOnce());
    QSignalSpy scheduled(m_policy.get(), &ReconnectPolicy::attemptScheduled);
    QSignalSpy started(m_policy.get(), &ReconnectPolicy::attemptStarted);
    // Set before the drop, otherwise the first attempt would succeed and no longer waits would
    // follow.
    m_fx.simulated->setUnreachable(true);
    m_fx.simulated->drop();
    // Waits of 1, 2 and 4 seconds, each after a failed attempt.
    QVERIFY(QTest::qWaitFor([&] { return scheduled.size() == 3; }, 8000));
    QList<int> waits;
    for (const auto &args : scheduled)
        waits << args.at(1).toInt();
    QCOMPARE(waits, (QList<int>{1, 2, 4}));
    // Three attempts are scheduled but only two have started: the third is still in its wait of 4
    // s.
    QCOMPARE(started.size(), 2);

    // The one-click button while reconnecting is the user's disconnect.
    m_cycle->disconnectTunnel();
    QVERIFY(!m_policy->isReconnecting());
    QVERIFY(!ConnectionIntent::wanted());
    // The tunnel could now come up again, so an attempt left armed would show. The pause of 4.5 s
    // outlasts the 4 s that were pending.
    m_fx.simulated->setUnreachable(false);
    QTest::qWait(4500);
    QCOMPARE(started.size(), 2);
    QCOMPARE(m_cycle->display(), CycleDisplay::Idle);
}

void tst_ReconnectPolicy::waitsForTheMachineToWakeUp()
{
    QVERIFY(connectOnce());
    QSignalSpy started(m_policy.get(), &ReconnectPolicy::attemptStarted);
    QSignalSpy reconnected(m_policy.get(), &ReconnectPolicy::reconnected);
    prepareForSleep(true);
    // The drop must come after the watcher has seen the signal, or it would be handled as a drop
    // on a machine that is awake.
    QVERIFY(QTest::qWaitFor([this] { return m_sleep->isAsleep(); }, 3000));
    // The tunnel goes while the machine sleeps: nothing is tried before it wakes.
    m_fx.simulated->drop();
    // This state covers sleep as well as a missing network; here the network is still online.
    QVERIFY(m_policy->isWaitingForNetwork());
    // Longer than the first wait of 1 s, so an attempt scheduled despite the sleep would have
    // started.
    QTest::qWait(1500);
    QCOMPARE(started.size(), 0);
    prepareForSleep(false);
    QVERIFY(QTest::qWaitFor([&] { return reconnected.size() == 1; }, 5000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(m_cycle->display(), CycleDisplay::Connected);
}

void tst_ReconnectPolicy::waitsForTheNetworkToReturn()
{
    QVERIFY(connectOnce());
    QSignalSpy started(m_policy.get(), &ReconnectPolicy::attemptStarted);
    QSignalSpy reconnected(m_policy.get(), &ReconnectPolicy::reconnected);
    setNetworkManagerState(20); // NM_STATE_DISCONNECTED
    // As with sleep, the drop must wait until the watcher knows the network is gone.
    QVERIFY(QTest::qWaitFor([this] { return !m_network->isOnline(); }, 3000));
    m_fx.simulated->drop();
    QTest::qWait(1500);
    QCOMPARE(started.size(), 0);
    QVERIFY(m_policy->isWaitingForNetwork());
    setNetworkManagerState(70); // NM_STATE_CONNECTED_GLOBAL
    QVERIFY(QTest::qWaitFor([&] { return reconnected.size() == 1; }, 5000));
    QCOMPARE(started.size(), 1);

    // With the tunnel up the network's return changes nothing (MOBIKE keeps the SA).
    setNetworkManagerState(20);
    setNetworkManagerState(70);
    // Gives both state changes time to arrive over the bus. The count below is still the single
    // attempt from the first half.
    QTest::qWait(300);
    QVERIFY(!m_policy->isReconnecting());
    QCOMPARE(started.size(), 1);
}

void tst_ReconnectPolicy::leavesATunnelAloneThatOthersTookDown_data()
{
    // The value picks the branch in the test that takes the tunnel down.
    QTest::addColumn<QString>("how");
    QTest::newRow("the user on the screen") << QStringLiteral("user");
    QTest::newRow("orvaneip-cli disconnect") << QStringLiteral("cli");
    QTest::newRow("reconnecting switched off") << QStringLiteral("setting");
}

void tst_ReconnectPolicy::leavesATunnelAloneThatOthersTookDown()
{
    QFETCH(QString, how);
    QVERIFY(connectOnce());
    QSignalSpy dropped(m_cycle.get(), &ConnectionCycle::droppedUnexpectedly);
    // Spying on the change catches even a reconnect that begins and ends before the final checks.
    QSignalSpy changed(m_policy.get(), &ReconnectPolicy::reconnectingChanged);
    // While the tunnel is up, connectVPN() works as a toggle and takes it down.
    if (how == QLatin1String("user")) {
        m_cycle->connectVPN();
    } else if (how == QLatin1String("cli")) {
        // Another process writes the intent and stops the tunnel.
        ConnectionIntent::setWanted(false);
        // The intent is withdrawn before the drop. In the other order the drop would meet an
        // intent that still stands and count as unexpected.
        m_fx.simulated->drop();
    } else {
        // The intent stays wanted here, so the cycle still reports the drop, but the policy must
        // not act on it.
        Settings::setValue(Settings::ReconnectAutomatically, false);
        m_fx.simulated->drop();
    }
    QVERIFY(QTest::qWaitFor([this] { return m_cycle->display() == CycleDisplay::Idle; }, 5000));
    // Again longer than the first wait of 1 s, so a scheduled attempt would have shown.
    QTest::qWait(1500);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m_cycle->display(), CycleDisplay::Idle);
    // Only a tunnel the user still wanted counts as dropped (the notification's cue).
    QCOMPARE(dropped.size(), how == QLatin1String("setting") ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_ReconnectPolicy)
#include "tst_ReconnectPolicy.moc"
