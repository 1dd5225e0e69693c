// Echo requests that get no answer: loopback inside a network namespace of the test's own that
// answers no echo request, IPv4 or IPv6 (tests/support/ping-netns.sh quiet).
#include "Ping/IcmpEchoSocket.h"
#include "Ping/LineLatencyCache.h"
#include "Ping/PingSession.h"
#include "PingRecorder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Points the ping engine, the session, the one-shot ping, the latency cache and the command-line
// client at loopback addresses that stay silent, and checks how each one reports that. The engine
// only tells what it sent; the session turns silence into time-out events and a final one. Results
// arrive through callbacks or signals, so the in-process tests spin the event loop until the
// expected outcome is there and only then compare. The tests depend on the quiet namespace: an
// answering loopback makes them fail.
class tst_PingTimeout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addresses_data();
    // Qt Test takes a test's rows from the slot of the same name with _data added, so this
    // forwarder and the session's share one table.
    void engineHearsNothing_data() { addresses_data(); }
    void engineHearsNothing();
    void sessionTimesOut_data() { addresses_data(); }
    void sessionTimesOut();
    void pingOnceReportsNoAnswer();
    void silentLinesWaitInParallel();
    void cliReportsLoss();
};

void tst_PingTimeout::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
    QTest::newRow("IPv6") << QStringLiteral("::1");
}

void tst_PingTimeout::engineHearsNothing()
{
    QFETCH(QString, address);
    PingRecorder recorder;
    IcmpEchoSocket pinger(address);
    pinger.setListener(&recorder);
    recorder.onStart = [](IcmpEchoSocket *p) { p->sendPacket(p->echoRequest()); };
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.sent.size(), 1, 5000);
    // A send that failed would be silent too, so the request must have gone out without an error.
    QVERIFY(recorder.sent.first().error.isNull());
    QTest::qWait(700);
    QVERIFY(recorder.replies.isEmpty());
    QVERIFY(recorder.unexpected.isEmpty());
    QVERIFY(recorder.failures.isEmpty());
    QVERIFY(pinger.isRunning()); // the engine keeps no timers; waiting is the session's job
}

void tst_PingTimeout::sessionTimesOut()
{
    QFETCH(QString, address);
    QElapsedTimer clock;
    clock.start();
    QList<PingEvent> items;
    QList<qint64> at;
    std::optional<QList<PingEvent>> lastList;
    PingSession session(address);
    session.setMaximumPingTimes(2);
    session.setCallbackHandler(
        [&](const PingEvent &item, const std::optional<QList<PingEvent>> &list) {
            items.append(item);
            at.append(clock.elapsed());
            // Overwritten by every event, null included, so after the run it holds what came with
            // the last one.
            lastList = list;
            if (item.status == PingEvent::StatusDidTimeout)
                QVERIFY(!session.echoSocket()->isRunning()); // closed before it is reported
        });
    session.startPing();
    QTRY_VERIFY_WITH_TIMEOUT(session.isFinished(), 10000);

    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).status, int(PingEvent::StatusDidStart));
    QCOMPARE(items.at(1).description(), QStringLiteral("Request timeout for icmp_seq 0"));
    QCOMPARE(items.at(2).description(), QStringLiteral("Request timeout for icmp_seq 1"));
    QCOMPARE(items.at(3).status, int(PingEvent::StatusFinished));
    // 500 ms for the reply, then the pause of a second and 500 ms more (lower bounds only).
    QVERIFY2(at.at(1) >= 450, qPrintable(QString::number(at.at(1))));
    // Second time-out: 1000 ms pause + 500 ms wait = 1500 ms after the first, checked with 100 ms
    // of slack for timer jitter.
    QVERIFY2(at.at(2) - at.at(1) >= 1400, qPrintable(QString::number(at.at(2) - at.at(1))));
    QCOMPARE(lastList->size(), 3);
    QCOMPARE(PingEvent::statistics(*lastList),
             QStringLiteral("--- %1 ping statistics ---\n"
                            "2 packets transmitted, 0 packets received, 100% packet loss\n")
                 .arg(address));
}

void tst_PingTimeout::pingOnceReportsNoAnswer()
{
    QObject context;
    QList<std::optional<double>> results;
    PingSession::pingOnce(
        QStringLiteral("127.0.0.1"), &context,
        [&](std::optional<double> ms) { results.append(ms); }, 200);
    // Both pings share one list and either may answer first; the checks treat both entries alike,
    // so the order does not matter.
    PingSession::pingOnce(
        QStringLiteral("::1"), &context, [&](std::optional<double> ms) { results.append(ms); },
        200);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 5000);
    QVERIFY(!results.at(0).has_value());
    QVERIFY(!results.at(1).has_value());
    // A session pauses a second between pings: 1000 ms + the 200 ms time-out = 1200 ms, about when
    // a repeated ping would report.
    QTest::qWait(1200);
    QCOMPARE(results.size(), 2); // one answer each, no reping afterwards
}

void tst_PingTimeout::cliReportsLoss()
{
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-W"), QStringLiteral("200ms")});
    QVERIFY(cli.waitForFinished(15000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(out.contains(QLatin1String("Request timeout for icmp_seq 0\n")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("Request timeout for icmp_seq 1\n")), qPrintable(out));
    QVERIFY2(
        out.contains(QLatin1String("2 packets transmitted, 0 packets received, 100% packet loss")),
        qPrintable(out));
}

void tst_PingTimeout::silentLinesWaitInParallel()
{
    // Twenty silent lines: every probe waits for its own time-out at the same time, none waits
    // for a place behind another.
    LineLatencyCache cache;
    cache.setTimeoutMilliseconds(300);
    QStringList addresses;
    for (int i = 1; i <= 20; ++i)
        addresses << QStringLiteral("127.0.0.%1").arg(i);
    QSignalSpy changed(&cache, &LineLatencyCache::latencyChanged);
    cache.measure(addresses);
    // The count has to reach twenty while the first probe is still within its 300 ms; a limit on
    // parallel probes would keep it lower.
    QTRY_COMPARE_WITH_TIMEOUT(cache.runningProbes(), 20, 1000);
    QCOMPARE(changed.size(), 0);
    // One after another the probes would need 20 × 300 ms = 6000 ms, more than the 5000 ms allowed
    // here.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 20, 5000);
    for (const QString &address : std::as_const(addresses))
        QCOMPARE(cache.latency(address).state, LineLatencyCache::Latency::NoAnswer);
}

QTEST_GUILESS_MAIN(tst_PingTimeout)
#include "tst_PingTimeout.moc"
