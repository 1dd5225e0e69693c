// A system that denies ICMP datagram sockets to every group, pinged by root: the pinger falls
// back to a raw socket as the system's ping does (tests/support/ping-netns.sh raw).
#include "Ping/IcmpEchoSocket.h"
#include "Ping/PingSession.h"
#include "PingRecorder.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

class tst_PingRaw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repliesOverRawSocket_data();
    void repliesOverRawSocket();
    void pingersKeepTheirOwnReplies();
    void cliPings();
};

void tst_PingRaw::repliesOverRawSocket_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
    QTest::newRow("IPv6") << QStringLiteral("::1");
}

void tst_PingRaw::repliesOverRawSocket()
{
    QFETCH(QString, address);
    PingRecorder recorder;
    IcmpEchoSocket pinger(address);
    pinger.setListener(&recorder);
    recorder.onStart = [](IcmpEchoSocket *p) { p->sendPacket(p->echoRequest()); };
    recorder.onReply = [](IcmpEchoSocket *p, const PingRecorder::Reply &reply) {
        if (reply.sequenceNumber < 2)
            p->sendPacket(p->echoRequest());
    };
    const quint16 identifier = pinger.identifier();
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 3, 5000);
    QVERIFY(pinger.usesRawSocket());
    QCOMPARE(pinger.identifier(), identifier); // ours to write, not the kernel's
    for (int i = 0; i < 3; ++i) {
        const PingRecorder::Reply &reply = recorder.replies.at(i);
        QCOMPARE(reply.sequenceNumber, quint16(i));
        QCOMPARE(reply.packet.size(), 64); // the IPv4 header is gone from what is delivered
        QCOMPARE(reply.packet.mid(8), IcmpEchoSocket::defaultPayload(quint16(i)));
        QCOMPARE(reply.timeToLive, 64);
    }
    // Our own requests pass loopback too; the socket's filter keeps them out.
    QVERIFY(recorder.unexpected.isEmpty());
    QVERIFY(recorder.failures.isEmpty());
    pinger.stop();
    QVERIFY(!pinger.usesRawSocket());
}

void tst_PingRaw::pingersKeepTheirOwnReplies()
{
    // Every raw socket sees every echo reply of the host; each pinger reports only its own,
    // and the others' are no unexpected packets (which would end a session's attempt).
    constexpr int count = 4;
    std::vector<std::unique_ptr<PingRecorder>> recorders;
    std::vector<std::unique_ptr<IcmpEchoSocket>> pingers;
    for (int i = 0; i < count; ++i) {
        recorders.push_back(std::make_unique<PingRecorder>());
        pingers.push_back(std::make_unique<IcmpEchoSocket>(i % 2 ? QStringLiteral("::1")
                                                                 : QStringLiteral("127.0.0.1")));
        recorders.back()->onStart = [](IcmpEchoSocket *p) { p->sendPacket(p->echoRequest()); };
        pingers.back()->setListener(recorders.back().get());
        pingers.back()->start();
    }
    for (int i = 0; i < count; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(recorders[i]->replies.size(), 1, 5000);
    QTest::qWait(100); // room for a stray reply to show up
    for (int i = 0; i < count; ++i) {
        QCOMPARE(recorders[i]->replies.size(), 1);
        QVERIFY(recorders[i]->unexpected.isEmpty());
    }
}

void tst_PingRaw::cliPings()
{
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("ping"), QStringLiteral("::1"), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-i"), QStringLiteral("0.1")});
    QVERIFY(cli.waitForFinished(10000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(out.contains(QLatin1String("64 bytes from ::1: icmp_seq=0 ttl=64 time=")),
             qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("2 packets transmitted, 2 packets received, 0% "
                                        "packet loss")),
             qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_PingRaw)
#include "tst_PingRaw.moc"
