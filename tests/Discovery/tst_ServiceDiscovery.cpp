// Discovery against real hosts on loopback: beacons served from several locations, domains
// that answer, refuse, stay silent or reset, and the order in which the client asks them.
#include "Discovery/ServiceDiscovery.h"
#include "LoopbackHost.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "devservice/BeaconBuilder.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Each test builds loopback hosts that write to one request log, gives a ServiceDiscovery its
// beacon locations, starts it and waits on a counter that the completion callback raises. The
// result is then read from three places: the log for which host was asked and in what order, the
// address store for the adopted address, and the finder for its indexes and state. The settings,
// the address store and the HTTP client are shared by the whole process, so a test that changes
// them must have them put back, by itself or by init().
class tst_ServiceDiscovery : public QObject
{
    Q_OBJECT

private:
    // Shared by the hosts of one test, so that its lines give a single order across hosts. init()
    // replaces it before a test creates its first host, as host() hands the current pointer on.
    std::shared_ptr<RequestLog> m_log;
    // Held through pointers because host() returns references: when the vector grows, the pointers
    // move but the hosts stay where they are.
    std::vector<std::unique_ptr<LoopbackHost>> m_hosts;

    LoopbackHost &host(const QString &name)
    {
        m_hosts.push_back(std::make_unique<LoopbackHost>(name, m_log));
        return *m_hosts.back();
    }
    // Builds with the settings in force at the time of the call, so the finder can read the result
    // only while the same discovery key is installed. The result is unwrapped without a check, so
    // pass only domains that the builder accepts.
    static QByteArray beacon(const QStringList &domains)
    {
        return BeaconBuilder(ServiceSettings::current()).build(domains).value();
    }
    // The answer that confirms a domain. What counts is ret as the number 0: the rows of
    // failedCheckMovesOnToNextDomain_data() show that 1, a missing ret and the text "0" are all
    // refused.
    static QByteArray healthy() { return QByteArrayLiteral(R"({"code":"1","msg":"ok","ret":0})"); }
    static QString beaconUrl(const LoopbackHost &h)
    {
        return h.url(QStringLiteral("/quessa/bg.gif"));
    }
    // The form in which a confirmed domain is stored: scheme, host with port, and a closing slash.
    // It is fixed to http, so it matches only when discovery itself chose http.
    static QString base(const LoopbackHost &h)
    {
        return QStringLiteral("http://%1/").arg(h.hostPort());
    }
    // Lets late requests arrive, so that a test can assert there were none.
    static void settle() { QTest::qWait(300); }

private Q_SLOTS:
    // The scheme of this default address matters: discovered domains take it over, and the
    // loopback hosts speak plain HTTP. Tests that end without a confirmed domain expect to find
    // this address in the store again.
    void initTestCase()
    {
        ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/")));
    }

    void init()
    {
        // A new log rather than a cleared one, so that a test's counts and its maxOpen start
        // afresh.
        m_log = std::make_shared<RequestLog>();
        ServiceAddressStore::helper().reset();
        // The time-out belongs to the shared client. silentBeaconLocationCostsTheClientTimeOut()
        // shortens it and relies on this line to restore it for the next test. The client's
        // deadline is not reset here, so a test that changes that must restore it itself.
        HttpClient::shared().setTransferTimeout(HttpClient::DefaultTimeoutMs);
    }

    // Qt Test also runs this after a failed comparison has left the test early. The finder, a
    // local of the test, is already gone by then.
    void cleanup() { m_hosts.clear(); }

    // Domains are asked strictly in list order, and the first healthy one ends the run. The third
    // is healthy too, so its absence from the log shows that the client stops at the second
    // instead of asking them all.
    void adoptsSecondDomainAfterFirstStaysSilent()
    {
        LoopbackHost &location = host(QStringLiteral("beacon1"));
        LoopbackHost &silent = host(QStringLiteral("silent"));
        LoopbackHost &second = host(QStringLiteral("second"));
        LoopbackHost &third = host(QStringLiteral("third"));
        silent.setMode(LoopbackHost::Silent);
        second.answer(200, healthy());
        third.answer(200, healthy());
        location.answer(200, beacon({silent.hostPort(), second.hostPort(), third.hostPort()}),
                        "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(
            {beaconUrl(location), beaconUrl(location), beaconUrl(location), beaconUrl(location)});
        int completions = 0;
        QElapsedTimer clock;
        clock.start();
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 20000);
        // Read before settle(), which would otherwise add its 300 ms to the measured time.
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(ServiceAddressStore::helper().serviceAddress(), base(second));
        QCOMPARE(finder.state(), ServiceDiscovery::Confirmed);
        // The silent domain had its five seconds, not more and not much less.
        QVERIFY2(elapsed >= 4800 && elapsed < 15000, qPrintable(QString::number(elapsed)));
        // Without this wait, a request to the third domain or a second completion that arrives
        // late would go unnoticed by the checks below.
        settle();
        QCOMPARE(completions, 1);
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("beacon1 GET /quessa/bg.gif"),
                              QStringLiteral("silent POST /index.php/api/index/check"),
                              QStringLiteral("second POST /index.php/api/index/check")}));
        // At most one request was open at a time, so the silent domain's check was given up before
        // the second domain was asked.
        QCOMPARE(m_log->maxOpen, 1);
        QCOMPARE(finder.beaconIndex(), 0);
        // The index points at the next domain to ask, not at the confirmed one: silent is 0,
        // second is 1, and the run ends at 2. The beacon index differs, as it stays on the
        // location that led to success.
        QCOMPARE(finder.domainIndex(), 2);

        // The beacon carries a cache breaker; the check is an unsigned JSON POST without body.
        const RequestLog::Entry &download = m_log->entries.at(0);
        // The log lines leave the query out, so it is checked on the entry itself. It must consist
        // of t and a decimal fraction alone: t=0.25 passes, t=25 does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^t=[0-9]+\\.[0-9]+$"))
                     .match(download.query)
                     .hasMatch(),
                 qPrintable(download.query));
        const RequestLog::Entry &check = m_log->entries.at(2);
        QCOMPARE(check.headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(check.body.isEmpty());
        for (auto it = check.headers.cbegin(); it != check.headers.cend(); ++it)
            QVERIFY2(!it.key().startsWith("qs-"), it.key().constData());
    }

    // Walks the whole list to its end. The first location gives 404, the second names two domains
    // that fail, and the third is listed twice and therefore downloaded twice. Failed domains are
    // not remembered between beacons: html is asked once for the second beacon and once for each
    // download of the third, which makes 8 requests in all.
    void downloadsThirdLocationTwiceThenStops()
    {
        LoopbackHost &missing = host(QStringLiteral("beacon1"));
        LoopbackHost &second = host(QStringLiteral("beacon2"));
        LoopbackHost &third = host(QStringLiteral("beacon3"));
        LoopbackHost &refusing = host(QStringLiteral("refusing"));
        LoopbackHost &html = host(QStringLiteral("html"));
        missing.answer(404, "not here", "text/plain");
        refusing.answer(200, R"({"code":"0","msg":"closed","ret":1})");
        html.answer(200, "<html><body>parked</body></html>", "text/html");
        second.answer(200, beacon({refusing.hostPort(), html.hostPort()}), "image/gif");
        third.answer(200, beacon({html.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(
            {beaconUrl(missing), beaconUrl(second), beaconUrl(third), beaconUrl(third)});
        // The spy has to exist before discover() starts. On this path it is the only thing to wait
        // for, because the completion callback is not called when discovery fails.
        QSignalSpy exhausted(&finder, &ServiceDiscovery::exhausted);
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(exhausted.count(), 1, 20000);
        settle();

        const QString check = QStringLiteral(" POST /index.php/api/index/check");
        const QString download = QStringLiteral(" GET /quessa/bg.gif");
        QCOMPARE(m_log->lines(),
                 QStringList({"beacon1" + download, "beacon2" + download, "refusing" + check,
                              "html" + check, "beacon3" + download, "html" + check,
                              "beacon3" + download, "html" + check}));
        QCOMPARE(completions, 0);
        QCOMPARE(finder.state(), ServiceDiscovery::Exhausted);
        // One past the last of the four locations, indexes 0 to 3, so no location is left to try.
        QCOMPARE(finder.beaconIndex(), 4);
        QCOMPARE(ServiceAddressStore::helper().serviceAddress(),
                 ServiceSettings::current().defaultServiceAddress);

        // Once exhausted, a call does nothing at all.
        finder.discover([&] { ++completions; });
        finder.probeRemainingDomains([&] { ++completions; });
        settle();
        // Still the 8 requests of the first run. Neither discover() nor probeRemainingDomains()
        // starts again, calls its callback or repeats the exhausted signal.
        QCOMPARE(m_log->entries.size(), 8);
        QCOMPARE(completions, 0);
        QCOMPARE(exhausted.count(), 1);
    }

    // Each row breaks one stage of reading a beacon: the HTTP status, the character set, the
    // markers, the hexadecimal text, the Base64 text, the unscrambling or the list itself. Most
    // rows are cut from one good beacon, so that only the named fault can cause the refusal.
    void unreadableBeaconIsSkippedWithoutProbing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const QByteArray good = beacon({QStringLiteral("127.0.0.1:9")});
        // The good beacon from its start marker on, without the image bytes before it, so that a
        // row can put its own bytes in front.
        const QByteArray payload = good.mid(good.indexOf("5B2D3E"));
        QByteArray nonHex = good;
        // Overwrites the third character before the end marker. The length stays even, so the row
        // fails on the character and not on the digit count.
        nonHex[nonHex.indexOf("3C2D5D") - 3] = 'G';
        QByteArray oddLength = good;
        // Drops the last digit of the payload. What remains is all hexadecimal but odd in number,
        // so it cannot be paired into bytes.
        oddLength.remove(oddLength.indexOf("3C2D5D") - 1, 1);

        // Here and in the next row the body is a readable beacon, so the status alone must be
        // enough to refuse it.
        QTest::newRow("not found") << 404 << good;
        QTest::newRow("server error") << 500 << good;
        QTest::newRow("empty body") << 200 << QByteArray();
        // The payload behind these four bytes is intact. The row shows that bytes above 0x7F
        // anywhere in the body spoil the whole beacon, even outside the markers.
        QTest::newRow("not ASCII") << 200 << QByteArray("\xff\xd8\xff\xe0" + payload);
        QTest::newRow("no start marker") << 200 << QByteArray(good).replace("5B2D3E", "5B2D3F");
        QTest::newRow("no end marker") << 200 << QByteArray(good).replace("3C2D5D", "3C2D5E");
        QTest::newRow("odd payload") << 200 << oddLength;
        QTest::newRow("not hexadecimal") << 200 << nonHex;
        // Valid hexadecimal around valid Base64, but its four characters stand for three bytes
        // only, so the row gets as far as the unscrambling step.
        QTest::newRow("too short to unscramble")
            << 200 << QByteArray("5B2D3E" + QByteArray("YWJj").toHex() + "3C2D5D");
        // The hexadecimal is sound, but the text inside has spaces and an exclamation mark, which
        // are outside the Base64 alphabet.
        QTest::newRow("not Base64")
            << 200 << QByteArray("5B2D3E" + QByteArray("not Base64 at all!").toHex() + "3C2D5D");
        // Encrypted with the proper key and filler, so each decoding step succeeds and only the
        // emptiness of the list is left to refuse.
        QTest::newRow("empty domain list")
            << 200
            << QByteArray("5B2D3E" +
                          Encryption::encryptPayload(QString(),
                                                     ServiceSettings::current().discoveryKey,
                                                     ServiceSettings::current().filler)
                              .toLatin1()
                              .toHex() +
                          "3C2D5D");
    }

    // After the bad beacon the finder must go straight to the next location. The good one is
    // listed three times but downloaded once, because its domain is confirmed on the first pass;
    // the beacon index therefore stays at 1.
    void unreadableBeaconIsSkippedWithoutProbing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        LoopbackHost &bad = host(QStringLiteral("bad"));
        LoopbackHost &good = host(QStringLiteral("good"));
        LoopbackHost &domain = host(QStringLiteral("domain"));
        bad.answer(status, body, "image/gif");
        domain.answer(200, healthy());
        good.answer(200, beacon({domain.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(
            {beaconUrl(bad), beaconUrl(good), beaconUrl(good), beaconUrl(good)});
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("bad GET /quessa/bg.gif"),
                              QStringLiteral("good GET /quessa/bg.gif"),
                              QStringLiteral("domain POST /index.php/api/index/check")}));
        QCOMPARE(ServiceAddressStore::helper().serviceAddress(), base(domain));
        QCOMPARE(finder.beaconIndex(), 1);
    }

    // Ways in which a host can answer without being the service. The mode travels as an int and is
    // cast back in the test.
    void failedCheckMovesOnToNextDomain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("ret 1") << int(LoopbackHost::Answer) << 200
                               << QByteArray(R"({"code":"0","msg":"no","ret":1})");
        QTest::newRow("ret missing")
            << int(LoopbackHost::Answer) << 200 << QByteArray(R"({"code":"1","msg":"ok"})");
        QTest::newRow("ret as text") << int(LoopbackHost::Answer) << 200
                                     << QByteArray(R"({"code":"1","msg":"ok","ret":"0"})");
        QTest::newRow("HTML") << int(LoopbackHost::Answer) << 200
                              << QByteArray("<html><body>It works!</body></html>");
        // Well-formed JSON, but not an object, so there is no ret to look up even though a 0 is
        // present.
        QTest::newRow("JSON array") << int(LoopbackHost::Answer) << 200 << QByteArray("[0]");
        // The body is the healthy one, so this row proves that ret 0 does not make up for a
        // failing HTTP status.
        QTest::newRow("server error with ret 0") << int(LoopbackHost::Answer) << 500 << healthy();
        QTest::newRow("connection reset") << int(LoopbackHost::Reset) << 0 << QByteArray();
    }

    void failedCheckMovesOnToNextDomain()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        LoopbackHost &location = host(QStringLiteral("beacon1"));
        LoopbackHost &bad = host(QStringLiteral("bad"));
        LoopbackHost &good = host(QStringLiteral("good"));
        bad.answer(status, body);
        bad.setMode(LoopbackHost::Mode(mode));
        good.answer(200, healthy());
        location.answer(200, beacon({bad.hostPort(), good.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(QStringList(beaconUrl(location)));
        QSignalSpy confirmed(&finder, &ServiceDiscovery::domainConfirmed);
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(confirmed.count(), 1);
        // The signal carries the full base address, the same text that goes into the store, and
        // not the bare domain from the beacon.
        QCOMPARE(confirmed.at(0).at(0).toString(), base(good));
        QCOMPARE(ServiceAddressStore::helper().serviceAddress(), base(good));
        QCOMPARE(m_log->lines().first(), QStringLiteral("beacon1 GET /quessa/bg.gif"));
        QCOMPARE(m_log->lines().at(1), QStringLiteral("bad POST /index.php/api/index/check"));
        // The first, second and last lines are compared rather than the whole log, so the test
        // does not fix how many requests the bad host receives in between.
        QCOMPARE(m_log->lines().last(), QStringLiteral("good POST /index.php/api/index/check"));
    }

    // Three of the four list entries are not a plain host with port: one has a path and query, one
    // has a user part, one is empty. The first two name the good host's own port on purpose, so a
    // request made from them would show up as an extra line in the log.
    void entriesThatAreNoHostAreNeverContacted()
    {
        LoopbackHost &location = host(QStringLiteral("beacon1"));
        LoopbackHost &good = host(QStringLiteral("good"));
        good.answer(200, healthy());
        const QString k = ServiceSettings::current().discoveryKey;
        const QString f = ServiceSettings::current().filler;
        // The list is written by hand, past the builder's own check.
        const QString list = QStringLiteral("%1/evil?x=|user@%1||%1").arg(good.hostPort());
        // Wraps the list in the two markers by hand. toHex() writes lower-case digits, and the run
        // still succeeds, so the reader has to accept them beside the upper-case markers.
        location.answer(200,
                        "GIF89a5B2D3E" + Encryption::encryptPayload(list, k, f).toLatin1().toHex() +
                            "3C2D5D",
                        "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(QStringList(beaconUrl(location)));
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("beacon1 GET /quessa/bg.gif"),
                              QStringLiteral("good POST /index.php/api/index/check")}));
        // Skipped entries still move the index: the three unusable ones take 0 to 2, the good host
        // is 3, and the run ends at 4.
        QCOMPARE(finder.domainIndex(), 4);
    }

    void silentBeaconLocationCostsTheClientTimeOut()
    {
        // The beacon download keeps the HTTP client's own time-out, shortened here.
        HttpClient::shared().setTransferTimeout(1500);
        LoopbackHost &silent = host(QStringLiteral("silent"));
        LoopbackHost &good = host(QStringLiteral("beacon2"));
        LoopbackHost &domain = host(QStringLiteral("domain"));
        silent.setMode(LoopbackHost::Silent);
        domain.answer(200, healthy());
        good.answer(200, beacon({domain.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        // Only two locations here; the length of the list is not fixed at four.
        finder.setBeaconLocations({beaconUrl(silent), beaconUrl(good)});
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 15000);
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("silent GET /quessa/bg.gif"),
                              QStringLiteral("beacon2 GET /quessa/bg.gif"),
                              QStringLiteral("domain POST /index.php/api/index/check")}));
        QCOMPARE(m_log->maxOpen, 1);
    }

    // An allowed plain http overrides an https service address. Without that permission the
    // discovered domain takes the scheme of the service address.
    void discoveredDomainsKeepTheSchemeOfTheServiceAddress_data()
    {
        QTest::addColumn<QString>("serviceAddress");
        QTest::addColumn<bool>("plainHttp");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("https service address") << "https://127.0.0.1:9/" << false << "https";
        QTest::newRow("https, plain http allowed") << "https://127.0.0.1:9/" << true << "http";
        QTest::newRow("http service address") << "http://127.0.0.1:9/" << false << "http";
    }

    void discoveredDomainsKeepTheSchemeOfTheServiceAddress()
    {
        QFETCH(QString, serviceAddress);
        QFETCH(bool, plainHttp);
        QFETCH(QString, scheme);
        const ServiceSettings before = ServiceSettings::current();
        // A copy of the installed settings, so the discovery key and filler stay the same and only
        // the address and the http permission differ.
        ServiceSettings settings = before;
        settings.defaultServiceAddress = serviceAddress;
        settings.discoveryPlainHttp = plainHttp;
        ServiceSettings::install(settings);
        LoopbackHost &location = host(QStringLiteral("beacon1"));
        LoopbackHost &domain = host(QStringLiteral("domain"));
        domain.answer(200, healthy());
        location.answer(200, beacon({domain.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(QStringList(beaconUrl(location)));
        QSignalSpy posted(&HttpClient::shared(), &HttpClient::jsonPosted);
        QSignalSpy exhausted(&finder, &ServiceDiscovery::exhausted);
        int completions = 0;
        finder.discover([&] { ++completions; });
        // Either outcome ends the wait. With a single location and a single domain, a failed https
        // check leaves nothing to try, and exhausted follows.
        QTRY_VERIFY_WITH_TIMEOUT(completions == 1 || exhausted.count() == 1, 15000);
        // Put back before the comparisons, since a failing one returns from the test at once and
        // would leave the changed settings to the tests after it.
        ServiceSettings::install(before);
        // Exactly one check was posted, so a failed https check is not repeated over http.
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().toUrl().scheme(), scheme);
        // The plain host cannot speak TLS: an https check fails instead of going out in the clear.
        QCOMPARE(completions, scheme == QLatin1String("http") ? 1 : 0);
        if (completions == 1)
            QCOMPARE(ServiceAddressStore::helper().serviceAddress(), base(domain));
    }

    // A host that keeps sending a little does not fall silent, so the limit on the whole download
    // has to end it. The slow host's beacon is itself valid and names the same domain; the request
    // to beacon2 shows that it was dropped and not merely read late.
    void tricklingBeaconEndsAtTheDeadline()
    {
        HttpClient::shared().setDeadline(1500);
        LoopbackHost &slow = host(QStringLiteral("slow"));
        LoopbackHost &good = host(QStringLiteral("beacon2"));
        LoopbackHost &domain = host(QStringLiteral("domain"));
        slow.answer(200, beacon({domain.hostPort()}), "image/gif");
        slow.setMode(LoopbackHost::Trickle);
        domain.answer(200, healthy());
        good.answer(200, beacon({domain.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations({beaconUrl(slow), beaconUrl(good)});
        int completions = 0;
        QElapsedTimer clock;
        clock.start();
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 15000);
        // init() does not reset the deadline, so it is restored here, ahead of the checks that may
        // leave the test early.
        HttpClient::shared().setDeadline(HttpClient::DefaultDeadlineMs);
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("slow GET /quessa/bg.gif"),
                              QStringLiteral("beacon2 GET /quessa/bg.gif"),
                              QStringLiteral("domain POST /index.php/api/index/check")}));
    }

    // A confirmed finder can be run again, unlike an exhausted one. It resumes at the location
    // that last worked, index 1, so the missing beacon1 is not asked again. The domain list is
    // taken afresh from the new download, which is why the refusing domain is asked a second time.
    void secondCallRereadsCurrentBeacon()
    {
        LoopbackHost &missing = host(QStringLiteral("beacon1"));
        LoopbackHost &location = host(QStringLiteral("beacon2"));
        LoopbackHost &refusing = host(QStringLiteral("refusing"));
        LoopbackHost &good = host(QStringLiteral("good"));
        missing.answer(404, "", "text/plain");
        refusing.answer(200, R"({"ret":1})");
        good.answer(200, healthy());
        location.answer(200, beacon({refusing.hostPort(), good.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations({beaconUrl(missing), beaconUrl(location)});
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        m_log->entries.clear();

        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, 10000);
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("beacon2 GET /quessa/bg.gif"),
                              QStringLiteral("refusing POST /index.php/api/index/check"),
                              QStringLiteral("good POST /index.php/api/index/check")}));
        QCOMPARE(finder.beaconIndex(), 1);
    }

    // The second call arrives while the first run is still under way. It joins that run: one
    // download and one check serve both callers, and each callback is called once.
    void overlappingCallsShareOneRun()
    {
        LoopbackHost &location = host(QStringLiteral("beacon1"));
        LoopbackHost &good = host(QStringLiteral("good"));
        good.answer(200, healthy());
        location.answer(200, beacon({good.hostPort()}), "image/gif");

        ServiceDiscovery finder;
        finder.setBeaconLocations(QStringList(beaconUrl(location)));
        int first = 0;
        int second = 0;
        finder.discover([&] { ++first; });
        finder.discover([&] { ++second; });
        QTRY_COMPARE_WITH_TIMEOUT(first + second, 2, 10000);
        settle();
        // The wait above looks at the sum, which one callback called twice would also satisfy as 2
        // + 0. These two checks rule that out.
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
        QCOMPARE(m_log->entries.size(), 2);
        QCOMPARE(m_log->maxOpen, 1);
    }

    // An endpoint keeps the address it was first formed with. Login is formed before discovery and
    // stays on the default address; GetUrl is first asked for afterwards and gets the discovered
    // one.
    void reachesOnlyEndpointsFormedAfterwards()
    {
        LoopbackHost &location = host(QStringLiteral("beacon1"));
        LoopbackHost &good = host(QStringLiteral("good"));
        good.answer(200, healthy());
        location.answer(200, beacon({good.hostPort()}), "image/gif");
        // Forgets endpoints formed earlier in the process; a Login kept from before could carry
        // another address.
        ServiceEndpoints::resetForTesting();
        const QString defaultAddress = ServiceSettings::current().defaultServiceAddress;
        // More than a check: this call is what forms Login and ties it to the default address.
        QCOMPARE(ServiceEndpoints::url(ServiceEndpoints::Login),
                 defaultAddress + ServiceEndpoints::Login);

        ServiceDiscovery finder;
        finder.setBeaconLocations(QStringList(beaconUrl(location)));
        int completions = 0;
        finder.discover([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(ServiceEndpoints::url(ServiceEndpoints::Login),
                 defaultAddress + ServiceEndpoints::Login);
        QCOMPARE(ServiceEndpoints::url(ServiceEndpoints::GetUrl),
                 base(good) + ServiceEndpoints::GetUrl);
        // Leaves no Login or GetUrl behind that is bound to the addresses of this test.
        ServiceEndpoints::resetForTesting();
    }

    // Runs the domain checks without any beacon download. The refusing host is listed twice and
    // the index starts at 1, so it must appear in the log once; starting from 0 would give two
    // lines.
    void probingStageAloneUsesCurrentList()
    {
        LoopbackHost &refusing = host(QStringLiteral("refusing"));
        LoopbackHost &good = host(QStringLiteral("good"));
        refusing.answer(200, R"({"ret":1})");
        good.answer(200, healthy());

        ServiceDiscovery finder;
        finder.setBeaconLocations({});
        finder.setDomains({refusing.hostPort(), refusing.hostPort(), good.hostPort()});
        finder.setDomainIndex(1);
        int completions = 0;
        finder.probeRemainingDomains([&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(m_log->lines(),
                 QStringList({QStringLiteral("refusing POST /index.php/api/index/check"),
                              QStringLiteral("good POST /index.php/api/index/check")}));
        QCOMPARE(ServiceAddressStore::helper().serviceAddress(), base(good));
    }
};

QTEST_GUILESS_MAIN(tst_ServiceDiscovery)
#include "tst_ServiceDiscovery.moc"
