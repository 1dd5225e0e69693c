// The connection the views share, against the reference service and a simulated tunnel (with
// logind and NetworkManager mocked on a private system bus for its reconnect policy): the state
// every view shows follows the tunnel, a drop is seen as reconnecting, and each action does
// what the state it is pressed in calls for.
#include "Client/ConnectionManager.h"
#include "Storage/Settings.h"
#include "VpnServiceFixture.h"

#include <QDBusConnection>
#include <QSignalSpy>

using State = ConnectionManager::State;

namespace {
const QString RandomPath = QStringLiteral("api/server/get_rand_srv");

ServiceLine lineTo(const QString &address, const QString &city)
{
    ServiceLine line;
    line.ip = address;
    line.ip_num = address;
    line.city = city;
    return line;
}

// The states a connection went through, in order.
QList<State> statesOf(const QSignalSpy &spy)
{
    QList<State> states;
    for (const QList<QVariant> &args : spy)
        states << args.at(0).value<State>();
    return states;
}
} // namespace

class tst_ConnectionManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stateFollowsTheTunnel();
    void aDropIsReconnectingUntilTheTunnelIsBack();
    void changeAddressDependsOnTheState();
    void automaticChangeArmsAndStopsTheCycle();

private:
    bool waitForState(State state) const
    {
        return QTest::qWaitFor([this, state] { return m_connection->state() == state; }, 10000);
    }

    VpnServiceFixture m_fx;
    std::unique_ptr<ConnectionManager> m_connection;
};

void tst_ConnectionManager::init()
{
    if (!QDBusConnection::systemBus().isConnected())
        QSKIP("no private system bus (run through tests/support/desktop-session.sh)");
    QVERIFY(m_fx.start());
    QVERIFY(m_fx.login(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    Settings::setValue(Settings::AutoConnect, false);
    m_connection = std::make_unique<ConnectionManager>();
    m_connection->start();
}

void tst_ConnectionManager::cleanup()
{
    m_connection.reset();
    m_fx.stop();
}

void tst_ConnectionManager::stateFollowsTheTunnel()
{
    QCOMPARE(m_connection->state(), State::Disconnected);
    QSignalSpy states(m_connection.get(), &ConnectionManager::stateChanged);
    QSignalSpy addresses(m_connection.get(), &ConnectionManager::publicAddressChanged);
    m_connection->toggleConnection();
    QVERIFY(waitForState(State::Connected));
    QVERIFY(addresses.wait(10000));
    QCOMPARE(m_connection->publicAddress(), addresses.last().at(0).toString());
    QVERIFY(!m_connection->publicAddress().isEmpty());

    // The same button while connected is the user's disconnect.
    m_connection->toggleConnection();
    QVERIFY(waitForState(State::Disconnected));
    QCOMPARE(statesOf(states),
             (QList<State>{State::Connecting, State::Connected, State::Disconnected}));
}

void tst_ConnectionManager::aDropIsReconnectingUntilTheTunnelIsBack()
{
    m_connection->toggleConnection();
    QVERIFY(waitForState(State::Connected));
    QSignalSpy states(m_connection.get(), &ConnectionManager::stateChanged);
    QSignalSpy scheduled(m_connection.get(), &ConnectionManager::reconnectScheduled);
    m_fx.simulated->drop();
    QCOMPARE(m_connection->state(), State::Reconnecting);
    QCOMPARE(scheduled.size(), 1);
    QVERIFY(waitForState(State::Connected));
    // An attempt under way still reads as reconnecting: the views say the tunnel is lost.
    QCOMPARE(statesOf(states), (QList<State>{State::Reconnecting, State::Connected}));
}

void tst_ConnectionManager::changeAddressDependsOnTheState()
{
    // Without a tunnel: a random line is asked for and connected to.
    const int randoms = m_fx.service->requestCount(RandomPath);
    m_connection->changeAddress();
    QVERIFY(waitForState(State::Connected));
    QCOMPARE(m_fx.service->requestCount(RandomPath), randoms + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_connection->publicAddress().isEmpty(), 10000);

    // With a tunnel: the cycle's own change to another random line, whose address follows.
    QSignalSpy changes(m_connection->cycle(), &ConnectionCycle::reconnecting);
    QSignalSpy addresses(m_connection.get(), &ConnectionManager::publicAddressChanged);
    m_connection->changeAddress();
    QCOMPARE(changes.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.service->requestCount(RandomPath), randoms + 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!addresses.isEmpty(), 10000);
    QVERIFY(waitForState(State::Connected));

    // The last line: the chosen one, without a random line.
    m_connection->disconnectTunnel();
    QVERIFY(waitForState(State::Disconnected));
    m_connection->chooseLine(lineTo(QStringLiteral("127.0.0.9"), QStringLiteral("临汾")));
    QCOMPARE(m_connection->lineName(), QStringLiteral("临汾"));
    const int before = m_fx.service->requestCount(RandomPath);
    m_connection->connectLastLine();
    QVERIFY(waitForState(State::Connected));
    QCOMPARE(m_fx.service->requestCount(RandomPath), before);
    QCOMPARE(VpnManager::sharedManager().protocolConfiguration()->serverAddress,
             QStringLiteral("127.0.0.9"));
}

void tst_ConnectionManager::automaticChangeArmsAndStopsTheCycle()
{
    m_connection->toggleConnection();
    QVERIFY(waitForState(State::Connected));
    QVERIFY(!m_connection->cycle()->cycleTimerActive());
    QSignalSpy changed(m_connection.get(), &ConnectionManager::automaticChangeChanged);
    m_connection->setAutomaticChange(true);
    QVERIFY(m_connection->automaticChange());
    QVERIFY(m_connection->cycle()->cycleTimerActive());
    QCOMPARE(m_connection->cycle()->cycleTimerInterval(), m_connection->cycleSeconds() * 1000);
    m_connection->setAutomaticChange(false);
    QVERIFY(!m_connection->automaticChange());
    QVERIFY(!m_connection->cycle()->cycleTimerActive());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QCOMPARE(m_connection->state(), State::Connected); // the tunnel stays up
}

QTEST_MAIN(tst_ConnectionManager)
#include "tst_ConnectionManager.moc"
