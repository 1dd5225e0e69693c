// Leak protection on a real IKEv2 tunnel, driven through the CLI as a user's script would:
// while it holds, an outside namespace (the internet and the local network's resolver) gets
// nothing from the client, through a rotation, a drop, and kills of every process involved.
// Run by tests/support/vpn-e2e.sh, outside-netns.sh and system-bus.sh, inside namespaces only.
#include "FirewallNetns.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace FirewallNetns;

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

struct Run
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QString errors;
};

QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

QByteArray resolverFile()
{
    QFile file(QStringLiteral("/etc/resolv.conf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList virtualAddresses()
{
    QStringList found;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().isInSubnet(QHostAddress(QStringLiteral("10.79.0.0")), 24))
                found << e.ip().toString();
    return found;
}

// Sends to the outside without pause: TCP, UDP, ICMP, DNS (to the local resolver and through
// the system's resolver), IPv6. Bounded; stopped by the test.
const char *const ProbeScript = R"(
for i in $(seq 3000); do
    echo p 2>/dev/null >/dev/udp/$OUTSIDE_NET/9
    echo p 2>/dev/null >/dev/udp/$OUTSIDE_NET6/9
    echo p 2>/dev/null >/dev/udp/$OUTSIDE_LAN/53
    timeout 0.1 bash -c "exec 3<>/dev/tcp/$OUTSIDE_NET/80" 2>/dev/null
    timeout 0.1 bash -c "exec 3<>/dev/tcp/$OUTSIDE_NET6/443" 2>/dev/null
    ping -c1 -W0.1 -q $OUTSIDE_NET >/dev/null 2>&1
    timeout 0.2 getent hosts probe$i.example >/dev/null 2>&1
    sleep 0.02
done
)";

} // namespace

class tst_LeakProtectionEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void connectedNothingLeaves();
    void rotationHoldsTheLineShut();
    void killsLeaveTheLineShutUntilDisconnect();

private:
    QStringList baseArguments() const;
    Run cli(const QStringList &command, int timeoutMs);
    void startProbe();
    void stopProbe();
    void startCli(QProcess &process, const QStringList &command);

    QTemporaryDir m_data;
    QProcess m_probe;
};

void tst_LeakProtectionEndToEnd::initTestCase()
{
    if (env("E2E_DIR").isEmpty() || env("OUTSIDE_NS").isEmpty() ||
        env("FIREWALL_BUS_DIR").isEmpty())
        QSKIP("run through tests/support/vpn-e2e.sh, outside-netns.sh and system-bus.sh");
    QVERIFY(m_data.isValid());
    const Run on =
        cli({QStringLiteral("leak-protection"), QStringLiteral("on"), QStringLiteral("--no-lan")},
            30000);
    QVERIFY2(on.exitCode == 0, qPrintable(on.errors));
    QCOMPARE(on.lines.last().value(QStringLiteral("mode")).toString(), QStringLiteral("on"));
    QCOMPARE(on.lines.last().value(QStringLiteral("firewall")).toString(),
             QStringLiteral("inactive"));
}

void tst_LeakProtectionEndToEnd::cleanupTestCase()
{
    stopProbe();
}

void tst_LeakProtectionEndToEnd::cleanup()
{
    stopProbe();
}

void tst_LeakProtectionEndToEnd::startCli(QProcess &process, const QStringList &command)
{
    process.start(env("E2E_CLI"), baseArguments() + command);
    QVERIFY(process.waitForStarted(5000));
    process.write(env("E2E_PASSWORD").toUtf8() + '\n');
    process.closeWriteChannel();
}

QStringList tst_LeakProtectionEndToEnd::baseArguments() const
{
    return {QStringLiteral("--config"),        env("E2E_SETTINGS"),
            QStringLiteral("--data-dir"),      m_data.path(),
            QStringLiteral("--no-discover"),   QStringLiteral("--json"),
            QStringLiteral("--user"),          env("E2E_ACCOUNT"),
            QStringLiteral("--password-stdin")};
}

Run tst_LeakProtectionEndToEnd::cli(const QStringList &command, int timeoutMs)
{
    QProcess p;
    p.start(env("E2E_CLI"), baseArguments() + command);
    Run run;
    if (!p.waitForStarted(5000))
        return run;
    p.write(env("E2E_PASSWORD").toUtf8() + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        run.errors = QStringLiteral("timed out; ") + QString::fromUtf8(p.readAllStandardError());
        return run;
    }
    run.exitCode = p.exitCode();
    run.lines = jsonLines(p.readAllStandardOutput());
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

void tst_LeakProtectionEndToEnd::startProbe()
{
    m_probe.start(QStringLiteral("bash"), {QStringLiteral("-c"), QLatin1String(ProbeScript)});
    QVERIFY(m_probe.waitForStarted(5000));
}

void tst_LeakProtectionEndToEnd::stopProbe()
{
    if (m_probe.state() == QProcess::NotRunning)
        return;
    m_probe.kill();
    m_probe.waitForFinished(5000);
}

void tst_LeakProtectionEndToEnd::connectedNothingLeaves()
{
    const quint64 before = outsideTotal();
    const Run up = cli({QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                        QStringLiteral("--wait"), QStringLiteral("20")},
                       40000);
    QVERIFY2(up.exitCode == 0, qPrintable(up.errors));
    const QStringList vips = virtualAddresses();
    QCOMPARE(vips.size(), 1);
    // The lookup behind the tunnel saw the virtual address.
    QCOMPARE(up.lines.last().value(QStringLiteral("ip")).toString(), vips.first());
    const Run status = cli({QStringLiteral("status")}, 15000);
    QCOMPARE(status.lines.last().value(QStringLiteral("leak_protection")).toString(),
             QStringLiteral("protecting"));

    // Names are looked up by the resolver the responder handed out, inside the tunnel: only it
    // knows this one. The local network's resolver hears nothing.
    const quint64 dnsBefore = outsideCount(QStringLiteral("dns"));
    QVERIFY2(resolverFile().startsWith("nameserver " + env("E2E_TUNNEL_DNS").toLatin1()),
             resolverFile().constData());
    const QHostInfo name = QHostInfo::fromName(QStringLiteral("lookup.orvaneip.test"));
    QCOMPARE(name.addresses().value(0).toString(), env("E2E_LOOKUP"));
    QCOMPARE(outsideCount(QStringLiteral("dns")), dnsBefore);

    startProbe();
    QTest::qWait(2000);
    stopProbe();
    QVERIFY2(outsideTotal() == before, outsideSeen().constData());

    const Run down = cli({QStringLiteral("disconnect")}, 20000);
    QVERIFY2(down.exitCode == 0, qPrintable(down.errors));
    QVERIFY(ourTable().isEmpty());
    // The tunnel's resolver leaves with the tunnel. (charon rewrites the file by replacing it;
    // the namespace's resolver file is bound in place, so the lines it held before are gone
    // here, where on a machine they come back.)
    QTRY_VERIFY2(!resolverFile().contains(env("E2E_TUNNEL_DNS").toLatin1()),
                 resolverFile().constData());
}

void tst_LeakProtectionEndToEnd::rotationHoldsTheLineShut()
{
    // Three reconnects, counted from the first negotiation (the firewall is up already) to
    // the fourth connection, whose cycle leaves time to read the count before the rotation's
    // own disconnect opens the way again.
    QProcess rotate;
    startCli(rotate, {QStringLiteral("rotate"), QStringLiteral("--line"), env("E2E_SERVER"),
                      QStringLiteral("--cycle"), QStringLiteral("10"), QStringLiteral("--count"),
                      QStringLiteral("4"), QStringLiteral("--wait"), QStringLiteral("20")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += rotate.readAllStandardOutput()).contains("\"status\":\"connecting\""), 20000);
    outsideForget();
    const quint64 before = outsideTotal();
    startProbe();
    QTRY_VERIFY_WITH_TIMEOUT((out += rotate.readAllStandardOutput()).contains("\"cycle\":4"),
                             90000);
    const quint64 during = outsideTotal();
    QTRY_VERIFY_WITH_TIMEOUT(rotate.state() == QProcess::NotRunning, 30000);
    out += rotate.readAllStandardOutput();
    QVERIFY2(rotate.exitCode() == 0, rotate.readAllStandardError().constData());
    QList<int> cycles;
    for (const QJsonObject &l : jsonLines(out)) {
        // Each address is reported when seen (connected) and again when its time is up.
        if (!l.contains(QStringLiteral("cycle")) ||
            l.value(QStringLiteral("status")).toString() != QLatin1String("connected"))
            continue;
        cycles << l.value(QStringLiteral("cycle")).toInt();
        QVERIFY2(QHostAddress(l.value(QStringLiteral("ip")).toString())
                     .isInSubnet(QHostAddress(QStringLiteral("10.79.0.0")), 24),
                 qPrintable(l.value(QStringLiteral("ip")).toString()));
    }
    QCOMPARE(cycles, (QList<int>{1, 2, 3, 4}));
    QVERIFY2(during == before, outsideSeen().constData());

    // The user's disconnect opens the way again, and the probe that found nothing open before
    // gets through now.
    const Run down = cli({QStringLiteral("disconnect")}, 20000);
    QVERIFY2(down.exitCode == 0, qPrintable(down.errors));
    QVERIFY(ourTable().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(outsideTotal() > before, 10000);
}

void tst_LeakProtectionEndToEnd::killsLeaveTheLineShutUntilDisconnect()
{
    // A rotation whose process is killed while its tunnel is up.
    QProcess rotate;
    startCli(rotate, {QStringLiteral("rotate"), QStringLiteral("--line"), env("E2E_SERVER"),
                      QStringLiteral("--cycle"), QStringLiteral("60"), QStringLiteral("--count"),
                      QStringLiteral("5")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += rotate.readAllStandardOutput()).contains("\"cycle\":1"),
                             30000);
    outsideForget();
    const quint64 before = outsideTotal();
    startProbe();
    QTest::qWait(500);
    ::kill(pid_t(rotate.processId()), SIGKILL);
    rotate.waitForFinished(5000);
    QTest::qWait(1000);
    QVERIFY2(outsideTotal() == before, outsideSeen().constData());

    // The responder dies, then the client's charon: no tunnel is left, nothing gets out.
    QCOMPARE(::kill(pid_t(env("E2E_SERVER_CHARON_PID").toLongLong()), SIGKILL), 0);
    QTest::qWait(1000);
    QVERIFY2(outsideTotal() == before, outsideSeen().constData());
    QCOMPARE(::kill(pid_t(env("E2E_CLIENT_CHARON_PID").toLongLong()), SIGKILL), 0);
    QTRY_VERIFY(virtualAddresses().isEmpty());
    QTest::qWait(2000);
    QVERIFY2(outsideTotal() == before, outsideSeen().constData());

    // The next start of the client finds the firewall holding and says so.
    const Run status = cli({QStringLiteral("status")}, 15000);
    QCOMPARE(status.lines.last().value(QStringLiteral("leak_protection")).toString(),
             QStringLiteral("blocking"));
    const Run state = cli({QStringLiteral("leak-protection"), QStringLiteral("status")}, 15000);
    QCOMPARE(state.lines.last().value(QStringLiteral("firewall")).toString(),
             QStringLiteral("blocking"));
    QVERIFY(state.lines.last().value(QStringLiteral("dropped_packets")).toInteger() > 0);
    QVERIFY2(outsideTotal() == before, outsideSeen().constData());

    // The user's disconnect lets traffic out again.
    const Run down = cli({QStringLiteral("disconnect")}, 20000);
    QVERIFY2(down.exitCode == 0, qPrintable(down.errors));
    QVERIFY(ourTable().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(outsideTotal() > before, 10000);
    stopProbe();
}

QTEST_GUILESS_MAIN(tst_LeakProtectionEndToEnd)
#include "tst_LeakProtectionEndToEnd.moc"
