// Real echo requests to 127.0.0.1 and ::1 inside a network namespace of the test's own, where
// every group may open ICMP datagram sockets (tests/support/ping-netns.sh echo).
#include "Ping/EchoSockets.h"
#include "Ping/IcmpEchoSocket.h"
#include "Ping/LineLatencyCache.h"
#include "Ping/PingSession.h"
#include "PingRecorder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct SessionLog
{
    QList<PingEvent> items;
    QList<bool> hadList;
    std::optional<QList<PingEvent>> lastList;
    QList<qint64> at; // milliseconds since the session started

    PingSession::CallbackHandler handler(const QElapsedTimer &clock)
    {
        return [this, &clock](const PingEvent &item, const std::optional<QList<PingEvent>> &list) {
            items.append(item);
            hadList.append(bool(list));
            lastList = list;
            at.append(clock.elapsed());
        };
    }
    QList<int> statuses() const
    {
        QList<int> s;
        for (const PingEvent &item : items)
            s.append(item.status);
        return s;
    }
};

} // namespace

class tst_PingEcho : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void echoReplies_data();
    void echoReplies();
    void resolvesNames();
    void addressStyleFilters_data();
    void addressStyleFilters();
    void unresolvableHost();
    void concurrentPingers();
    void busyIdentifierStillPings();
    void sharedSocketsTellPingersApart();
    void busyMainThreadKeepsKernelTime();
    void cacheMeasuresEveryShownLineAtOnce();
    void cacheForgetsLinesNoLongerShown();
    void sessionOfThree_data();
    void sessionOfThree();
    void failedSendCountsAsLost_data();
    void failedSendCountsAsLost();
    void intervalBetweenAttempts();
    void cancelFromCallbackStaysSilent();
    void deleteFromCallback();
    void pingOnceManyAtOnce();
    void pingOnceContextGone();
    void cliPrintsLikePing();
    void cliJsonAndUsage();
    void cliInterruptPrintsStatistics();
};

void tst_PingEcho::echoReplies_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("timeToLive");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << IcmpEchoSocket::FamilyIPv4 << 64;
    QTest::newRow("IPv6") << QStringLiteral("::1") << IcmpEchoSocket::FamilyIPv6 << 64;
}

void tst_PingEcho::echoReplies()
{
    QFETCH(QString, address);
    QFETCH(int, family);
    QFETCH(int, timeToLive);

    PingRecorder recorder;
    IcmpEchoSocket pinger(address);
    pinger.setListener(&recorder);
    // Like a session: one request when the socket opens, the next after each reply.
    recorder.onStart = [](IcmpEchoSocket *p) { p->sendPacket(p->echoRequest()); };
    recorder.onReply = [](IcmpEchoSocket *p, const PingRecorder::Reply &reply) {
        if (reply.sequenceNumber < 2)
            p->sendPacket(p->echoRequest());
    };
    pinger.start();
    QVERIFY(pinger.isResolving());
    QCOMPARE(recorder.started, 0); // results come from the event loop, never from start()

    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 3, 5000);
    QCOMPARE(recorder.started, 1);
    QVERIFY(pinger.isRunning());
    QCOMPARE(pinger.hostAddressFamily(), family);
    QCOMPARE(recorder.startAddress, pinger.hostAddress());
    QCOMPARE(pinger.IPAddress(), address);
    QCOMPARE(recorder.sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const PingRecorder::Reply &reply = recorder.replies.at(i);
        QVERIFY(recorder.sent.at(i).error.isNull());
        QCOMPARE(recorder.sent.at(i).sequenceNumber, quint16(i));
        QCOMPARE(reply.sequenceNumber, quint16(i));
        QCOMPARE(reply.packet.size(), 64); // the ICMP message alone
        QCOMPARE(reply.packet.mid(8), IcmpEchoSocket::defaultPayload(quint16(i)));
        QCOMPARE(reply.timeToLive, timeToLive);
        QVERIFY2(reply.timeElapsed > 0 && reply.timeElapsed < 1.0,
                 qPrintable(QString::number(reply.timeElapsed)));
    }
    QVERIFY(recorder.unexpected.isEmpty());
    QVERIFY(recorder.failures.isEmpty());
    QVERIFY(pinger.pingStartDate().isValid());

    // A restarted pinger keeps its identifier and carries on numbering.
    const quint16 identifier = pinger.identifier();
    pinger.stop();
    QVERIFY(!pinger.isRunning());
    QVERIFY(pinger.IPAddress().isEmpty());
    QVERIFY(pinger.hostAddress().isEmpty());
    recorder.onReply = nullptr;
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 4, 5000);
    QCOMPARE(recorder.replies.last().sequenceNumber, quint16(3));
    QCOMPARE(pinger.identifier(), identifier);
}

void tst_PingEcho::resolvesNames()
{
    // "localhost" goes through the system resolver off the main thread (/etc/hosts here).
    PingRecorder recorder;
    IcmpEchoSocket pinger(QStringLiteral("localhost"));
    pinger.setListener(&recorder);
    recorder.onStart = [](IcmpEchoSocket *p) { p->sendPacket(p->echoRequest()); };
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, 10000);
    QVERIFY(pinger.IPAddress() == QLatin1String("127.0.0.1") ||
            pinger.IPAddress() == QLatin1String("::1"));
    QVERIFY(recorder.failures.isEmpty());
}

void tst_PingEcho::addressStyleFilters_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("starts");
    QTest::newRow("IPv6 literal, IPv4 only") << QStringLiteral("::1") << 1 << false;
    QTest::newRow("IPv4 literal, IPv6 only") << QStringLiteral("127.0.0.1") << 2 << false;
    QTest::newRow("IPv6 literal, IPv6 only") << QStringLiteral("::1") << 2 << true;
    QTest::newRow("IPv4 literal, any") << QStringLiteral("127.0.0.1") << 0 << true;
}

void tst_PingEcho::addressStyleFilters()
{
    QFETCH(QString, address);
    QFETCH(int, style);
    QFETCH(bool, starts);
    PingRecorder recorder;
    IcmpEchoSocket pinger(address);
    pinger.setAddressStyle(style);
    pinger.setListener(&recorder);
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.started + int(recorder.failures.size()), 1, 5000);
    QCOMPARE(recorder.started == 1, starts);
    if (!starts) {
        const PingError &error = recorder.failures.first();
        QCOMPARE(error.domain(), PingError::HostDomain);
        QCOMPARE(error.code(), int(PingError::HostNotFound));
        QCOMPARE(error.step(), PingError::Resolution);
        QVERIFY(!pinger.isRunning());
        QVERIFY(!pinger.isResolving());
    }
}

void tst_PingEcho::unresolvableHost()
{
    // The namespace has no route anywhere, so the lookup fails without leaving it.
    PingRecorder recorder;
    IcmpEchoSocket pinger(QStringLiteral("no-such-line.invalid"));
    pinger.setListener(&recorder);
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 30000);
    const PingError &error = recorder.failures.first();
    QCOMPARE(error.domain(), PingError::HostDomain);
    QCOMPARE(error.code(), int(PingError::HostLookupFailed));
    QVERIFY(error.lookupFailureCode() != 0);
    QVERIFY(error.description().contains(QLatin1String("no-such-line.invalid")));
    QCOMPARE(recorder.started, 0);
    QVERIFY(!pinger.isResolving());

    // The session prints the cannot-ping line, then the finish item, and nothing else.
    QElapsedTimer clock;
    clock.start();
    SessionLog log;
    auto session =
        PingSession::startPingAddress(QStringLiteral("no-such-line.invalid"), log.handler(clock));
    QTRY_VERIFY_WITH_TIMEOUT(session->isFinished(), 30000);
    QTest::qWait(1200);
    QCOMPARE(log.statuses(), (QList<int>{5, 6}));
    QCOMPARE(log.items.first().description(),
             QStringLiteral("Can not ping to no-such-line.invalid"));
    QCOMPARE(session->lastError().step(), PingError::Resolution);
    QCOMPARE(log.lastList->size(), 1); // only the finish marker is kept

    // The command line exits as ping does for an unknown host: nothing could be sent.
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("ping"), QStringLiteral("no-such-line.invalid"), QStringLiteral("-c"),
               QStringLiteral("1")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 2);
    QVERIFY(cli.readAllStandardError().contains("cannot resolve no-such-line.invalid"));
}

void tst_PingEcho::concurrentPingers()
{
    // Several pingers at once: each socket hears only the replies to its own identifier.
    constexpr int count = 6;
    std::vector<std::unique_ptr<PingRecorder>> recorders;
    std::vector<std::unique_ptr<IcmpEchoSocket>> pingers;
    for (int i = 0; i < count; ++i) {
        recorders.push_back(std::make_unique<PingRecorder>());
        pingers.push_back(std::make_unique<IcmpEchoSocket>(i % 2 ? QStringLiteral("::1")
                                                                 : QStringLiteral("127.0.0.1")));
        recorders.back()->onStart = [](IcmpEchoSocket *p) {
            p->sendPacket(p->echoRequest());
            p->sendPacket(p->echoRequest());
        };
        pingers.back()->setListener(recorders.back().get());
        pingers.back()->start();
    }
    for (int i = 0; i < count; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(recorders[i]->replies.size(), 2, 5000);
    QTest::qWait(100); // room for a stray reply to show up
    QList<quint16> identifiers;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(recorders[i]->replies.size(), 2);
        QVERIFY(recorders[i]->unexpected.isEmpty());
        QVERIFY(!identifiers.contains(pingers[i]->identifier()));
        identifiers.append(pingers[i]->identifier());
        for (const auto &reply : recorders[i]->replies) {
            const auto *p = reinterpret_cast<const uchar *>(reply.packet.constData());
            QCOMPARE(quint16((p[4] << 8) | p[5]), pingers[i]->identifier());
        }
    }
}

void tst_PingEcho::busyIdentifierStillPings()
{
    // Another ICMP socket already holds the identifier: the pinger still starts and hears its
    // reply.
    PingRecorder recorder;
    IcmpEchoSocket pinger(QStringLiteral("127.0.0.1"));
    pinger.setListener(&recorder);
    const quint16 taken = pinger.identifier();
    const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    QVERIFY(other >= 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(taken);
    QCOMPARE(::bind(other, reinterpret_cast<const sockaddr *>(&local), sizeof(local)), 0);

    recorder.onStart = [](IcmpEchoSocket *p) { p->sendPacket(p->echoRequest()); };
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, 5000);
    ::close(other);
    // Linux refuses a second bind to the identifier, so the pinger moved to another; some
    // kernels (gVisor's) let both sockets share it, and the pinger keeps its own.
    if (pinger.identifier() == taken)
        qInfo("this kernel lets two ICMP sockets share identifier %u", unsigned(taken));
    QVERIFY(recorder.failures.isEmpty());
    QVERIFY(recorder.unexpected.isEmpty());
}

void tst_PingEcho::sharedSocketsTellPingersApart()
{
    // Pingers on one set of sockets: one identifier per family, sequence numbers tell the
    // requests apart, and each reply reaches the pinger whose request it answers.
    const auto sockets = std::make_shared<EchoSockets>();
    constexpr int count = 8;
    std::vector<std::unique_ptr<PingRecorder>> recorders;
    std::vector<std::unique_ptr<IcmpEchoSocket>> pingers;
    for (int i = 0; i < count; ++i) {
        recorders.push_back(std::make_unique<PingRecorder>());
        pingers.push_back(std::make_unique<IcmpEchoSocket>(i % 2 ? QStringLiteral("::1")
                                                                 : QStringLiteral("127.0.0.1")));
        recorders.back()->onStart = [](IcmpEchoSocket *p) {
            p->sendPacket(p->echoRequest());
            p->sendPacket(p->echoRequest());
        };
        pingers.back()->setEchoSockets(sockets);
        pingers.back()->setListener(recorders.back().get());
        pingers.back()->start();
    }
    for (int i = 0; i < count; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(recorders[i]->replies.size(), 2, 5000);
    QTest::qWait(100); // room for a reply delivered twice
    QList<quint16> sequences[2];
    for (int i = 0; i < count; ++i) {
        const int family = i % 2 ? AF_INET6 : AF_INET;
        QCOMPARE(pingers[i]->identifier(), sockets->identifier(family));
        QCOMPARE(recorders[i]->replies.size(), 2);
        QVERIFY(recorders[i]->unexpected.isEmpty());
        for (int k = 0; k < 2; ++k) {
            const quint16 sequence = recorders[i]->replies.at(k).sequenceNumber;
            QCOMPARE(sequence, recorders[i]->sent.at(k).sequenceNumber);
            QVERIFY(!sequences[i % 2].contains(sequence));
            sequences[i % 2].append(sequence);
        }
    }
    // The sockets outlive their pingers and keep nothing of them.
    pingers.clear();
    QVERIFY(sockets->isOpen(AF_INET) && sockets->isOpen(AF_INET6));
    QCOMPARE(sockets->trackedRequests(AF_INET), 0);
    QCOMPARE(sockets->trackedRequests(AF_INET6), 0);
}

void tst_PingEcho::busyMainThreadKeepsKernelTime()
{
    // The main thread is busy for 30 ms after the send: the round trip is the kernel's arrival
    // time, not the moment the event loop got round to reading.
    const auto sockets = std::make_shared<EchoSockets>();
    sockets->prepare();
    QTest::qWait(50); // the kernel turns arrival stamps on a moment after a socket asks
    PingRecorder recorder;
    IcmpEchoSocket pinger(QStringLiteral("127.0.0.1"));
    pinger.setEchoSockets(sockets);
    pinger.setListener(&recorder);
    recorder.onStart = [](IcmpEchoSocket *p) {
        p->sendPacket(p->echoRequest());
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 30'000'000) {
        }
    };
    pinger.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, 5000);
    const double elapsed = recorder.replies.first().timeElapsed;
    QVERIFY2(elapsed > 0 && elapsed < 0.010, qPrintable(QString::number(elapsed * 1000)));
}

void tst_PingEcho::cacheMeasuresEveryShownLineAtOnce()
{
    // 100 lines on the loopback network: all in flight together, all measured.
    LineLatencyCache cache;
    QStringList addresses;
    for (int i = 1; i <= 100; ++i)
        addresses << QStringLiteral("127.0.%1.%2").arg(i / 200).arg(i % 200 + 1);
    QSignalSpy changed(&cache, &LineLatencyCache::latencyChanged);
    cache.measure(addresses);
    QTRY_COMPARE_WITH_TIMEOUT(changed.size() + cache.runningProbes(), 100, 2000);
    QVERIFY(cache.runningProbes() == 100 || changed.size() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 100, 5000);
    for (const QString &address : std::as_const(addresses)) {
        const LineLatencyCache::Latency latency = cache.latency(address);
        QCOMPARE(latency.state, LineLatencyCache::Latency::Measured);
        QVERIFY(latency.milliseconds >= 0 && latency.milliseconds < 1000);
    }
    QCOMPARE(cache.runningProbes(), 0);
    // Shown again within the lifetime: nothing is probed again.
    cache.measure(addresses);
    QCOMPARE(cache.runningProbes(), 0);
}

void tst_PingEcho::cacheForgetsLinesNoLongerShown()
{
    LineLatencyCache cache;
    cache.setMaximumEntries(16);
    QSignalSpy changed(&cache, &LineLatencyCache::latencyChanged);
    // Forty pages of four lines, browsed one after the other: what is remembered stays
    // bounded, and the page on show is always among it.
    QStringList page;
    for (int p = 0; p < 40; ++p) {
        page.clear();
        for (int i = 0; i < 4; ++i)
            page << QStringLiteral("127.1.%1.%2").arg(p).arg(i + 1);
        changed.clear();
        cache.measure(page);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 4, 5000);
        QVERIFY(cache.rememberedAddresses() <= 16);
    }
    for (const QString &address : std::as_const(page))
        QCOMPARE(cache.latency(address).state, LineLatencyCache::Latency::Measured);
    QCOMPARE(cache.latency(QStringLiteral("127.1.0.1")).state,
             LineLatencyCache::Latency::Unmeasured);

    // Lines not shown for a while are forgotten, also below the bound.
    cache.setForgetAfterMilliseconds(100);
    QTest::qWait(200);
    cache.measure({QStringLiteral("127.2.0.1")});
    QCOMPARE(cache.rememberedAddresses(), 1);
    QCOMPARE(cache.latency(page.first()).state, LineLatencyCache::Latency::Unmeasured);
}

void tst_PingEcho::sessionOfThree_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
    QTest::newRow("IPv6") << QStringLiteral("::1");
}

void tst_PingEcho::sessionOfThree()
{
    QFETCH(QString, address);
    QElapsedTimer clock;
    clock.start();
    SessionLog log;
    PingSession session(address);
    session.setMaximumPingTimes(3);
    session.setCallbackHandler(log.handler(clock));
    session.startPing();
    QTRY_VERIFY_WITH_TIMEOUT(session.isFinished(), 10000);

    QCOMPARE(log.statuses(), (QList<int>{0, 2, 2, 2, 6}));
    QCOMPARE(log.hadList, (QList<bool>{false, true, true, true, true}));
    QCOMPARE(log.items.at(0).description(),
             QStringLiteral("PING %1 (%1): 56 data bytes").arg(address));
    for (int i = 1; i <= 3; ++i) {
        const PingEvent &reply = log.items.at(i);
        QCOMPARE(reply.ICMPSequence, i - 1);
        QCOMPARE(reply.dateBytesLength, quint64(64));
        QVERIFY(reply.timeMilliseconds > 0);
        QVERIFY(reply.description().startsWith(
            QStringLiteral("64 bytes from %1: icmp_seq=%2 ttl=").arg(address).arg(i - 1)));
    }
    // One second's pause between attempts (lower bound only).
    QVERIFY2(log.at.at(2) - log.at.at(1) >= 900, qPrintable(QString::number(log.at.at(2))));
    QCOMPARE(session.repingTimes(), 2);
    QCOMPARE(log.lastList->size(), 4);
    QCOMPARE(PingEvent::statistics(*log.lastList),
             QStringLiteral("--- %1 ping statistics ---\n"
                            "3 packets transmitted, 3 packets received, 0% packet loss\n")
                 .arg(address));
    QVERIFY(!session.echoSocket()->isRunning());
    // A cancel after the end adds nothing.
    session.cancel();
    QCOMPARE(log.items.size(), 5);
}

void tst_PingEcho::failedSendCountsAsLost_data()
{
    // The namespace has loopback only, so a request to any other address fails at the route
    // lookup inside the kernel: nothing is sent anywhere.
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << QStringLiteral("192.0.2.1");
    QTest::newRow("IPv6") << QStringLiteral("2001:db8::1");
}

void tst_PingEcho::failedSendCountsAsLost()
{
    QFETCH(QString, address);
    QElapsedTimer clock;
    clock.start();
    SessionLog log;
    PingSession session(address);
    session.setMaximumPingTimes(2);
    session.setRepingIntervalMilliseconds(50);
    session.setCallbackHandler(log.handler(clock));
    session.startPing();
    QTRY_VERIFY_WITH_TIMEOUT(session.isFinished(), 5000);
    QCOMPARE(log.statuses(), (QList<int>{0, 1, 1, 6}));
    QCOMPARE(log.items.at(1).description(),
             QStringLiteral("Fail to send packet to %1: icmp_seq=0").arg(address));
    QCOMPARE(PingEvent::statistics(*log.lastList),
             QStringLiteral("--- %1 ping statistics ---\n"
                            "2 packets transmitted, 0 packets received, 100% packet loss\n")
                 .arg(address));

    // The command line says the same and exits as ping does without a reply.
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("ping"), address, QStringLiteral("-c"), QStringLiteral("2"),
               QStringLiteral("-i"), QStringLiteral("0.05")});
    QVERIFY(cli.waitForFinished(10000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(out.contains(QLatin1String("2 packets transmitted, 0 packets received, 100% "
                                        "packet loss")),
             qPrintable(out));
}

void tst_PingEcho::intervalBetweenAttempts()
{
    // -i 0.2: the pause between a reply and the next request is 200 ms instead of a second.
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("--json"), QStringLiteral("ping"), QStringLiteral("127.0.0.1"),
               QStringLiteral("-c"), QStringLiteral("4"), QStringLiteral("-i"),
               QStringLiteral("0.2"), QStringLiteral("-W"), QStringLiteral("1")});
    QVERIFY(cli.waitForFinished(10000));
    const qint64 took = clock.elapsed();
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(cli.readAllStandardOutput().contains("\"received\":4"), "four replies");
    // Three pauses: at least 600 ms, and far from the 3 s of the default pause.
    QVERIFY2(took >= 600 && took < 2500, qPrintable(QString::number(took)));
}

void tst_PingEcho::cancelFromCallbackStaysSilent()
{
    // As the line browser does: a session of 100 attempts, cancelled on its first reply.
    QElapsedTimer clock;
    clock.start();
    SessionLog log;
    std::unique_ptr<PingSession> session;
    auto record = log.handler(clock);
    session = PingSession::startPingAddress(
        QStringLiteral("127.0.0.1"),
        [&](const PingEvent &item, const std::optional<QList<PingEvent>> &list) {
            record(item, list);
            if (item.status == PingEvent::StatusDidReceivePacket)
                session->cancel();
        });
    QTRY_VERIFY_WITH_TIMEOUT(session->isFinished(), 5000);
    QTest::qWait(1500); // past the moment a due reping would have fired
    QCOMPARE(log.statuses(), (QList<int>{0, 2, 6}));
    QVERIFY(!session->echoSocket()->isRunning());
    QVERIFY(!session->echoSocket()->isResolving());
}

void tst_PingEcho::deleteFromCallback()
{
    int calls = 0;
    std::unique_ptr<PingSession> session = PingSession::startPingAddress(
        QStringLiteral("::1"), [&](const PingEvent &item, const auto &) {
            ++calls;
            if (item.status == PingEvent::StatusDidReceivePacket)
                session.reset();
        });
    QTRY_VERIFY_WITH_TIMEOUT(!session, 5000);
    QTest::qWait(1200);
    QCOMPARE(calls, 2); // the start item and the reply; nothing after the owner let go
}

void tst_PingEcho::pingOnceManyAtOnce()
{
    QObject context;
    constexpr int count = 10;
    QList<std::optional<double>> results;
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        PingSession::pingOnce(i % 2 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"), &context,
                              [&](std::optional<double> ms) {
                                  results.append(ms);
                                  ++answered;
                              });
    }
    QCOMPARE(answered, 0); // nothing blocks and nothing answers before the event loop runs
    QTRY_COMPARE_WITH_TIMEOUT(answered, count, 5000);
    for (const auto &ms : results) {
        QVERIFY(ms.has_value());
        QVERIFY(*ms > 0 && *ms < 500);
    }
    // Every probe has cleaned up after itself.
    QTRY_COMPARE_WITH_TIMEOUT(context.findChildren<PingSession *>().size(), 0, 1000);
}

void tst_PingEcho::pingOnceContextGone()
{
    int answered = 0;
    {
        QObject context;
        PingSession::pingOnce(QStringLiteral("127.0.0.1"), &context,
                              [&](std::optional<double>) { ++answered; });
    }
    QTest::qWait(300);
    QCOMPARE(answered, 0);
}

void tst_PingEcho::cliPrintsLikePing()
{
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-c"),
               QStringLiteral("3")});
    QVERIFY(cli.waitForFinished(15000));
    const QStringList lines =
        QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(lines.value(0), QStringLiteral("PING 127.0.0.1 (127.0.0.1): 56 data bytes"));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(lines.value(1 + i).startsWith(
                     QStringLiteral("64 bytes from 127.0.0.1: icmp_seq=%1 ttl=64 time=").arg(i)),
                 qPrintable(lines.value(1 + i)));
    QVERIFY(lines.contains(QStringLiteral("--- 127.0.0.1 ping statistics ---")));
    QVERIFY(lines.contains(
        QStringLiteral("3 packets transmitted, 3 packets received, 0% packet loss")));
}

void tst_PingEcho::cliJsonAndUsage()
{
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("--json"), QStringLiteral("ping"), QStringLiteral("::1"),
               QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
               QStringLiteral("300ms")});
    QVERIFY(cli.waitForFinished(15000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray out = cli.readAllStandardOutput();
    QVERIFY2(out.contains("\"status\":2") && out.contains("\"transmitted\":1") &&
                 out.contains("\"received\":1"),
             out.constData());

    const QList<QStringList> bad = {
        {QStringLiteral("ping")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-c"),
         QStringLiteral("0")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-W")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-W"),
         QStringLiteral("0")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-W"),
         QStringLiteral("5m")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-i"),
         QStringLiteral("1ms")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("-i"),
         QStringLiteral("-1")},
        {QStringLiteral("ping"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")},
    };
    for (const QStringList &args : bad) {
        QProcess p;
        p.start(QStringLiteral(ORVANEIP_CLI_PATH), args);
        QVERIFY(p.waitForFinished(5000));
        QVERIFY2(p.exitCode() == 2, qPrintable(args.join(QLatin1Char(' '))));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
}

void tst_PingEcho::cliInterruptPrintsStatistics()
{
    // Without -c the session runs its 100 attempts; Ctrl-C ends it with the statistics.
    QProcess cli;
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH), {QStringLiteral("ping"), QStringLiteral("::1")});
    QVERIFY(cli.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains("icmp_seq=1 "), 10000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(5000));
    out += cli.readAllStandardOutput();
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    const QRegularExpression summary(
        QStringLiteral("\\n--- ::1 ping statistics ---\\n(\\d+) packets transmitted, \\1 packets "
                       "received, 0% packet loss\\nrtt min/avg/max/mdev = "
                       "([0-9.]+)/([0-9.]+)/([0-9.]+)/[0-9.]+ ms\\n$"));
    const QRegularExpressionMatch m = summary.match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());
    // The round trips' least, mean and most in their order.
    QVERIFY(m.captured(2).toDouble() <= m.captured(3).toDouble());
    QVERIFY(m.captured(3).toDouble() <= m.captured(4).toDouble());
}

QTEST_GUILESS_MAIN(tst_PingEcho)
#include "tst_PingEcho.moc"
