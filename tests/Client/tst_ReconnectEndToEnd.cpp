// The reconnect policy on a real IKEv2 tunnel, the service on the internet (run inside the
// client's namespace by tests/support/tunnel-rig.sh): a change of the client's address and its link
// going down and up leave the SA to charon (no reconnect); a responder that is gone for 12 seconds
// is reconnected with the growing waits, and the screen's texts tell what happened in between; a
// user's disconnect during the waits ends them.
#include "Client/ConnectionCycle.h"
#include "Client/ConnectionIntent.h"
#include "Client/LoginClient.h"
#include "Client/ReconnectPolicy.h"
#include "Firewall/LeakProtection.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/DataDirectory.h"
#include "Platform/NetworkWatcher.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Settings.h"
#include "VPN/EndToEndCli.h"
#include "VPN/VpnManager.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using EndToEnd::env;
using CycleDisplay = ConnectionCycle::Display;

class tst_ReconnectEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void anAddressChangeKeepsTheTunnel();
    void aResponderOutageIsRepaired();
    void aDisconnectDuringTheWaitsEndsThem();

private:
    static bool run(const QString &program, const QStringList &arguments);
    bool connectOnce();
    // The responder's charon: stopped (it deletes its SAs), and a new one with the
    // configuration loaded again.
    bool stopResponder();
    bool startResponder();
    bool lookupWorks();

    QTemporaryDir m_data;
    std::unique_ptr<ConnectionCycle> m_cycle;
    std::unique_ptr<NetworkWatcher> m_network;
    std::unique_ptr<ReconnectPolicy> m_policy;
    QStringList m_log;
    // The responder's charon once the test started one of its own.
    qint64 m_responderPid = 0;
};

bool tst_ReconnectEndToEnd::run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (p.exitCode() != 0)
        qWarning().noquote() << program << arguments.join(' ') << p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void tst_ReconnectEndToEnd::initTestCase()
{
    if (env("E2E_DIR").isEmpty())
        QSKIP("run through tests/support/tunnel-rig.sh (needs root and network namespaces)");
    QVERIFY(m_data.isValid());
    QString error;
    const auto settings = ServiceSettings::load(env("E2E_SETTINGS"), &error);
    QVERIFY2(settings, qPrintable(error));
    ServiceSettings::install(*settings);
    DataDirectory::setPath(m_data.path());
    // Not about leak protection (on by default wherever the helper happens to be installed).
    LeakProtection::setMode(LeakProtection::Mode::Off);
    ServiceEndpoints::resetForTesting();
    ServiceAddressStore::helper().setServiceAddress(settings->defaultServiceAddress);
    // The way out of the namespace: a default route, as a machine on a network has.
    QVERIFY(run(QStringLiteral("ip"),
                {QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("default"),
                 QStringLiteral("via"), QStringLiteral("10.77.0.1")}));

    bool done = false;
    AccountResult result;
    LoginClient::share().login(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                               [&](const AccountResult &r) {
                                   result = r;
                                   done = true;
                               });
    QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
    QCOMPARE(result.outcome, AccountResult::Succeeded);
    // The line the user chose.
    Settings::setValue(Settings::ChosenLineAddress, env("E2E_SERVER"));
    Settings::setValue(Settings::ChosenLineName, QStringLiteral("测试线路"));

    m_cycle = std::make_unique<ConnectionCycle>();
    m_cycle->start();
    m_network = std::make_unique<NetworkWatcher>(QDBusConnection(QString()));
    QCOMPARE(m_network->source(), NetworkWatcher::Source::Netlink);
    // What the screen would say, in order (the drop before the policy's answer to it).
    connect(m_cycle.get(), &ConnectionCycle::droppedUnexpectedly, this,
            [this] { m_log << QStringLiteral("dropped"); });
    m_policy = std::make_unique<ReconnectPolicy>(m_cycle.get());
    m_policy->setWatchers(nullptr, m_network.get());
    connect(m_policy.get(), &ReconnectPolicy::attemptScheduled, this,
            [this](int attempt, int seconds) {
                m_log << QStringLiteral("attempt %1 in %2 s").arg(attempt).arg(seconds);
            });
    connect(m_policy.get(), &ReconnectPolicy::reconnected, this,
            [this](ReconnectPolicy::Trigger, int attempts) {
                m_log << QStringLiteral("reconnected after %1").arg(attempts);
            });
}

void tst_ReconnectEndToEnd::cleanupTestCase()
{
    if (m_cycle)
        m_cycle->disconnectTunnel();
    QVERIFY(QTest::qWaitFor(
        [] { return VpnManager::sharedManager().connection().status() != VpnBackend::Connected; },
        5000));
    m_policy.reset();
    m_cycle.reset();
}

bool tst_ReconnectEndToEnd::connectOnce()
{
    if (m_cycle->display() == CycleDisplay::Connected)
        return true;
    m_cycle->connectIP();
    return QTest::qWaitFor([this] { return m_cycle->display() == CycleDisplay::Connected; }, 20000);
}

bool tst_ReconnectEndToEnd::lookupWorks()
{
    // The lookup on the internet reports the line's public address only through the tunnel.
    QSignalSpy found(m_cycle.get(), &ConnectionCycle::publicAddressChanged);
    QSignalSpy failed(m_cycle.get(), &ConnectionCycle::publicAddressFailed);
    m_cycle->setGetIP();
    return QTest::qWaitFor([&] { return !found.isEmpty() || !failed.isEmpty(); }, 15000) &&
           !found.isEmpty() && found.first().at(0).toString() == env("E2E_SERVER");
}

bool tst_ReconnectEndToEnd::stopResponder()
{
    // A responder going down for maintenance: its SAs are ended (the client hears a DELETE),
    // then the daemon stops. (One that dies silently is found by dead-peer detection.)
    const QString dir = env("E2E_SERVER_DIR");
    // line1 is the responder's connection of E2E_SERVER, the line the test connects to.
    if (!run(QStringLiteral("ip"),
             {QStringLiteral("netns"), QStringLiteral("exec"), env("E2E_SERVER_NS"),
              QStringLiteral("swanctl"), QStringLiteral("--terminate"), QStringLiteral("--ike"),
              QStringLiteral("line1"), QStringLiteral("--timeout"), QStringLiteral("3"),
              QStringLiteral("--uri"),
              QStringLiteral("unix://") + dir + QStringLiteral("/charon.vici")}))
        return false;
    const qint64 pid = m_responderPid ? m_responderPid : env("E2E_SERVER_CHARON_PID").toLongLong();
    if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    return QTest::qWaitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 10000);
}

bool tst_ReconnectEndToEnd::startResponder()
{
    const QString dir = env("E2E_SERVER_DIR");
    const QString ns = env("E2E_SERVER_NS");
    QFile::remove(dir + QStringLiteral("/charon.vici"));
    QProcess charon;
    charon.setProgram(QStringLiteral("ip"));
    charon.setArguments(
        {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("env"),
         QStringLiteral("STRONGSWAN_CONF=") + dir + QStringLiteral("/strongswan.conf"),
         env("E2E_CHARON")});
    charon.setStandardOutputFile(QProcess::nullDevice());
    charon.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!charon.startDetached(&pid))
        return false;
    m_responderPid = pid;
    // Stopped with the rest (tunnel-rig.sh reads extra.pids: PID and start time).
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray fields = stat.readAll();
        const QByteArray start = fields.mid(fields.lastIndexOf(") ") + 2).split(' ').value(19);
        QFile pids(env("E2E_DIR") + QStringLiteral("/extra.pids"));
        if (pids.open(QIODevice::Append))
            pids.write(QByteArray::number(pid) + ' ' + start + '\n');
    }
    if (!QTest::qWaitFor([&] { return QFile::exists(dir + QStringLiteral("/charon.vici")); },
                         10000))
        return false;
    return run(QStringLiteral("ip"),
               {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("env"),
                QStringLiteral("STRONGSWAN_CONF=") + dir + QStringLiteral("/strongswan.conf"),
                QStringLiteral("swanctl"), QStringLiteral("--load-all"),
                QStringLiteral("--noprompt"), QStringLiteral("--file"),
                dir + QStringLiteral("/swanctl.conf"), QStringLiteral("--uri"),
                QStringLiteral("unix://") + dir + QStringLiteral("/charon.vici")});
}

void tst_ReconnectEndToEnd::anAddressChangeKeepsTheTunnel()
{
    QVERIFY(connectOnce());
    QVERIFY(lookupWorks());
    QSignalSpy changed(m_policy.get(), &ReconnectPolicy::reconnectingChanged);
    const QString link = env("E2E_CLIENT_IF");
    // Link down and up, then a new address: charon moves the SA (MOBIKE), nothing reconnects.
    QVERIFY(run(QStringLiteral("ip"),
                {QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("down")}));
    QVERIFY(QTest::qWaitFor([this] { return !m_network->isOnline(); }, 5000));
    QVERIFY(run(QStringLiteral("ip"),
                {QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("up")}));
    // The gateway is reachable again once the link's own route is back.
    QVERIFY(QTest::qWaitFor(
        [] {
            return run(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("replace"),
                                              QStringLiteral("default"), QStringLiteral("via"),
                                              QStringLiteral("10.77.0.1")});
        },
        5000));
    QVERIFY(QTest::qWaitFor([this] { return m_network->isOnline(); }, 5000));
    // The new address stays when the old one goes (a DHCP renewal with another lease).
    QVERIFY(run(QStringLiteral("sysctl"),
                {QStringLiteral("-qw"),
                 QStringLiteral("net.ipv4.conf.%1.promote_secondaries=1").arg(link)}));
    QVERIFY(
        run(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"),
                                   QStringLiteral("10.77.0.4/24"), QStringLiteral("dev"), link}));
    QVERIFY(
        run(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("del"),
                                   QStringLiteral("10.77.0.2/24"), QStringLiteral("dev"), link}));
    QVERIFY(run(QStringLiteral("ip"),
                {QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("default"),
                 QStringLiteral("via"), QStringLiteral("10.77.0.1")}));
    QVERIFY(QTest::qWaitFor([this] { return lookupWorks(); }, 20000));
    QCOMPARE(m_cycle->display(), CycleDisplay::Connected);
    QCOMPARE(changed.size(), 0);
}

void tst_ReconnectEndToEnd::aResponderOutageIsRepaired()
{
    QVERIFY(connectOnce());
    m_log.clear();
    QElapsedTimer outage;
    outage.start();
    QVERIFY(stopResponder());
    QVERIFY(QTest::qWaitFor([this] { return m_policy->isReconnecting(); }, 10000));
    // Gone for 12 seconds, then back with the same configuration.
    QTest::qWait(int(qMax<qint64>(0, 12000 - outage.elapsed())));
    QVERIFY(startResponder());
    QVERIFY2(
        QTest::qWaitFor([this] { return m_cycle->display() == CycleDisplay::Connected; }, 70000),
        qPrintable(m_log.join(QStringLiteral("; "))));
    QVERIFY(!m_policy->isReconnecting());
    QVERIFY(lookupWorks());
    // What the display said in between: the drop, the waits growing, the return.
    QVERIFY2(m_log.size() >= 4, qPrintable(m_log.join(QStringLiteral("; "))));
    QCOMPARE(m_log.first(), QStringLiteral("dropped"));
    QCOMPARE(m_log.at(1), QStringLiteral("attempt 1 in 1 s"));
    QCOMPARE(m_log.at(2), QStringLiteral("attempt 2 in 2 s"));
    QVERIFY(m_log.last().startsWith(QStringLiteral("reconnected after")));
}

void tst_ReconnectEndToEnd::aDisconnectDuringTheWaitsEndsThem()
{
    QVERIFY(connectOnce());
    QSignalSpy started(m_policy.get(), &ReconnectPolicy::attemptStarted);
    QVERIFY(stopResponder());
    // Between two attempts: the first has failed and the next one waits.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return started.size() >= 1 && m_policy->secondsUntilAttempt() > 0 &&
                   VpnManager::sharedManager().connection().status() == VpnBackend::Disconnected;
        },
        20000));
    m_cycle->disconnectTunnel();
    QVERIFY(!m_policy->isReconnecting());
    QVERIFY(!ConnectionIntent::wanted());
    QVERIFY(startResponder());
    const int attempts = started.size();
    QTest::qWait(6000);
    QCOMPARE(started.size(), attempts);
    QVERIFY(QTest::qWaitFor(
        [] {
            return VpnManager::sharedManager().connection().status() == VpnBackend::Disconnected;
        },
        10000));
    QCOMPARE(m_cycle->display(), CycleDisplay::Idle);
}

QTEST_GUILESS_MAIN(tst_ReconnectEndToEnd)
#include "tst_ReconnectEndToEnd.moc"
