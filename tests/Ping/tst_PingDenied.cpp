// A system that lets no group open ICMP datagram sockets: a network namespace of the test's own
// with net.ipv4.ping_group_range "1 0" (tests/support/ping-netns.sh denied).
#include "Ping/IcmpEchoSocket.h"
#include "Ping/PingSession.h"
#include "PingRecorder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cerrno>

// Follows one refused socket up through the layers: the echo socket, the session, the single probe
// and the command line tool. Each has to end by itself, report the failure once and send nothing.
// The first three deliver their results through the event loop, so the tests wait with a time
// limit before they look at what was recorded. The tool runs as a process of its own and is judged
// by its exit code and output.
class tst_PingDenied : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addresses_data();
    // Qt Test finds the data function by the test's name plus _data, so this one forwards to the
    // shared table.
    void engineExplainsTheSetting_data() { addresses_data(); }
    void engineExplainsTheSetting();
    void sessionCannotPing();
    void cliExitsWithTwo();
};

void tst_PingDenied::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
    QTest::newRow("IPv6") << QStringLiteral("::1");
}

void tst_PingDenied::engineExplainsTheSetting()
{
    QFETCH(QString, address);
    PingRecorder recorder;
    IcmpEchoSocket pinger(address);
    pinger.setListener(&recorder);
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 5000);
    // A refused socket must never be announced as started.
    QCOMPARE(recorder.started, 0);
    const PingError &error = recorder.failures.first();
    QCOMPARE(error.domain(), PingError::PosixDomain);
    // Linux answers EACCES when none of the process's groups lies in the range; "1 0" has its
    // lower end above its upper end, so no group can.
    QCOMPARE(error.code(), EACCES);
    QCOMPARE(error.step(), PingError::Socket);
    // The text names the setting, its value here and the command that changes it.
    QVERIFY2(error.description().contains(QLatin1String("net.ipv4.ping_group_range is \"1 0\"")),
             qPrintable(error.description()));
    QVERIFY(error.description().contains(QLatin1String("sysctl -w net.ipv4.ping_group_range=")));
    QVERIFY(!pinger.isRunning());
    QVERIFY(pinger.hostAddress().isEmpty());

    // Sending now reports the closed socket and leaves the pinger stopped.
    pinger.sendPacket(QByteArray(64, '\0'));
    // Checked without waiting: the failed send is recorded before sendPacket returns.
    QCOMPARE(recorder.sent.size(), 1);
    QCOMPARE(recorder.sent.first().error.code(), EBADF);
}

void tst_PingDenied::sessionCannotPing()
{
    QList<PingEvent> items;
    std::unique_ptr<PingSession> session = PingSession::startPingAddress(
        QStringLiteral("127.0.0.1"),
        [&](const PingEvent &item, const std::optional<QList<PingEvent>> &) {
            items.append(item);
        });
    QTRY_VERIFY_WITH_TIMEOUT(session->isFinished(), 5000);
    QTest::qWait(1200); // no further attempt follows a failure
    // The two items are the cannot-ping line and the finish marker.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).description(), QStringLiteral("Can not ping to 127.0.0.1"));
    QCOMPARE(items.at(1).status, int(PingEvent::StatusFinished));
    QCOMPARE(items.at(1).IPAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(session->lastError().step(), PingError::Socket);

    // Starts with a value, so the empty result checked below must have been written by the
    // callback.
    std::optional<double> once = 1.0;
    bool answered = false;
    // Declared after the variables the callback captures, so it is destroyed before them.
    QObject context;
    PingSession::pingOnce(QStringLiteral("::1"), &context, [&](std::optional<double> ms) {
        once = ms;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    QVERIFY(!once.has_value());
}

void tst_PingDenied::cliExitsWithTwo()
{
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-c"),
               QStringLiteral("3")});
    QVERIFY(cli.waitForFinished(15000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // The tool uses 2 when nothing could be sent, as opposed to 1 for requests that got no reply.
    QCOMPARE(cli.exitCode(), 2);
    // Nothing was sent, so standard output has no result; standard error says why, once.
    QVERIFY2(out.isEmpty(), qPrintable(out));
    QVERIFY2(err.startsWith(QLatin1String("orvaneip-cli ping: cannot ping 127.0.0.1: ")),
             qPrintable(err));
    QVERIFY2(err.contains(QLatin1String("ping_group_range")), qPrintable(err));
    // The tool's name begins its message, so one occurrence means one message, although three
    // attempts were asked for.
    QCOMPARE(err.count(QLatin1String("orvaneip-cli")), 1);

    // With --json the failure is one error object of the system's kind, and nothing else.
    QProcess json;
    json.start(QStringLiteral(ORVANEIP_CLI_PATH),
               {QStringLiteral("--json"), QStringLiteral("ping"), QStringLiteral("127.0.0.1"),
                QStringLiteral("-c1")});
    QVERIFY(json.waitForFinished(15000));
    QCOMPARE(json.exitCode(), 2);
    // Trimming removes the final newline, which would otherwise count as a second, empty line.
    const QList<QByteArray> lines = json.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject error =
        QJsonDocument::fromJson(lines.first()).object().value(QStringLiteral("error")).toObject();
    // The kind marks a problem with the system's settings rather than with the host.
    QCOMPARE(error.value(QStringLiteral("kind")).toString(), QStringLiteral("settings"));
    QVERIFY(error.value(QStringLiteral("message"))
                .toString()
                .contains(QLatin1String("ping_group_range")));
}

QTEST_GUILESS_MAIN(tst_PingDenied)
#include "tst_PingDenied.moc"
