// The fastest lines of a city, by delays measured with real ICMP echoes inside a network
// namespace of the test's own (tests/support/ping-netns.sh): a line that does not answer goes
// last, and where no ICMP socket may be opened the pool says so and keeps the service's order.
#include "Client/RotationPool.h"
#include "VpnServiceFixture.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const RotationPoolChoice Dongcheng =
    RotationPoolChoice::fastestIn(QStringLiteral("东城"), QStringLiteral("北京"));

// The catalogue's lines of that city, in the service's order.
QStringList serviceOrder(const ReferenceService &service)
{
    QStringList addresses;
    for (const CatalogueLine &l : const_cast<ReferenceService &>(service).lines().lines())
        if (l.province == Dongcheng.province && l.city == Dongcheng.city)
            addresses << l.ipNum;
    return addresses;
}

bool prepare(RotationPool &pool)
{
    bool done = false;
    bool ok = false;
    pool.prepare([&](const std::optional<RotationPool::Failure> &failure) {
        ok = !failure;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 15000) && ok;
}

QStringList drawOrder(RotationPool &pool, int count)
{
    QStringList order;
    for (int i = 0; i < count; ++i)
        pool.draw(QString(), [&](const SavedLine &line, const auto &) { order << line.ipNum; });
    return order;
}

// Runs nft with a ruleset on its standard input, in this test's own namespace.
bool nft(const QByteArray &ruleset)
{
    QProcess p;
    p.start(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")});
    if (!p.waitForStarted(5000))
        return false;
    p.write(ruleset);
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_FastestPool : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_fx.start()); }
    void cleanup() { m_fx.stop(); }
    void linesInTheOrderOfTheirDelays();
    void withoutIcmpTheServicesOrderStays();

private:
    static bool icmpAvailable();
    VpnServiceFixture m_fx;
};

bool tst_FastestPool::icmpAvailable()
{
    // The namespace's wrapper decides; the test finds out as the pool would.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

void tst_FastestPool::linesInTheOrderOfTheirDelays()
{
    if (!icmpAvailable())
        QSKIP("no ICMP datagram socket here: run through ping-netns.sh echo");
    const QStringList service = serviceOrder(*m_fx.service);
    QVERIFY(service.size() >= 3);
    // The city's first line answers no echo.
    const QString silent = service.first();
    QVERIFY(nft("table ip orvaneip_fastest_test {\n chain out {\n  type filter hook output "
                "priority 0; policy accept;\n  ip daddr " +
                silent.toLatin1() + " icmp type echo-request drop\n }\n}\n"));

    RotationPool pool(Dongcheng, nullptr);
    QSignalSpy unavailable(&pool, &RotationPool::delaysUnavailable);
    QVERIFY(prepare(pool));
    QCOMPARE(pool.size(), int(service.size()));
    QCOMPARE(unavailable.size(), 0);
    const QStringList order = drawOrder(pool, int(service.size()));
    QCOMPARE(order.last(), silent);
    QCOMPARE(QSet<QString>(order.cbegin(), order.cend()),
             QSet<QString>(service.cbegin(), service.cend()));
    // Every line that answered has its delay, and they come lowest first.
    double previous = -1;
    for (const QString &address : order.mid(0, order.size() - 1)) {
        SavedLine line;
        line.ip = address;
        const auto delay = pool.delayOf(line);
        QVERIFY2(delay, qPrintable(address));
        QVERIFY(*delay >= previous);
        previous = *delay;
    }
    SavedLine silentLine;
    silentLine.ip = silent;
    QVERIFY(!pool.delayOf(silentLine));
}

void tst_FastestPool::withoutIcmpTheServicesOrderStays()
{
    if (icmpAvailable())
        QSKIP("ICMP datagram sockets are allowed here: run through ping-netns.sh denied");
    RotationPool pool(Dongcheng, nullptr);
    QSignalSpy unavailable(&pool, &RotationPool::delaysUnavailable);
    QVERIFY(prepare(pool));
    QCOMPARE(unavailable.size(), 1);
    QVERIFY(!unavailable.first().first().toString().isEmpty());
    const QStringList service = serviceOrder(*m_fx.service);
    QCOMPARE(drawOrder(pool, int(service.size())), service);
}

QTEST_GUILESS_MAIN(tst_FastestPool)
#include "tst_FastestPool.moc"
