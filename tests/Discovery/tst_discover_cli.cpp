// orvaneip-cli discover against reference services on loopback: a dead first beacon
// location, a first domain that never answers, and a service whose beacon names the rest.
#include "Discovery/BeaconReader.h"
#include "LoopbackHost.h"
#include "Platform/ServiceSettings.h"
#include "devservice/BeaconBuilder.h"
#include "devservice/ReferenceService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs the command-line client as a separate process against services that live in this one. cli()
// writes a settings file, starts the client and collects its exit code and output; the tests
// compare these with the request counts of the services. As the services answer from the test's
// own event loop, that loop has to keep turning while the client runs.
class tst_discover_cli : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests, so the settings file is overwritten on each cli() call, while the data
    // directory carries over from one run to the next.
    QTemporaryDir m_dir;
    // The services and the client's settings file both come from this one object. They must agree
    // on the discovery key, or the client could not read the published beacons.
    ServiceSettings m_settings = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/"));

    struct Run
    {
        // Stays -1 when the settings could not be saved, and is also used for a client that
        // crashed or was killed, so it cannot be mistaken for an exit code that a test expects.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // An empty defaultAddress keeps the one in m_settings. The changes are made on a copy, so one
    // run's locations do not leak into the next.
    Run cli(const QStringList &locations, const QStringList &arguments,
            const QString &defaultAddress = QString())
    {
        ServiceSettings settings = m_settings;
        settings.beaconLocations = locations;
        if (!defaultAddress.isEmpty())
            settings.defaultServiceAddress = defaultAddress;
        const QString config = m_dir.filePath(QStringLiteral("orvaneip.ini"));
        if (!settings.save(config))
            return {};
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANEIP_SECRET_STORE"), QStringLiteral("memory"));
        process.setProcessEnvironment(env);
        // Waiting on this spy runs the event loop. QProcess::waitForFinished() would block it, and
        // the client would wait for services that cannot answer.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(ORVANEIP_CLI_PATH),
                      QStringList{QStringLiteral("--config"), config, QStringLiteral("--data-dir"),
                                  m_dir.filePath(QStringLiteral("data")),
                                  QStringLiteral("--verbose")} +
                          arguments);
        // The services answer from this event loop while the client runs.
        if (!finished.wait(30000))
            process.kill();
        // Returns at once if the client has already ended; after a kill it gives the process up to
        // a second to go, so that its exit status can be read.
        process.waitForFinished(1000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    static QString deadLocation()
    {
        // A port that was just free: connections to it are refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Has to be read before close(), after which the server no longer reports a port.
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/quessa/bg.gif").arg(port);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Three kinds of failure and success in one run: the first location refuses the connection,
    // the second serves a beacon, its first domain stays silent and its second is the service to
    // find. The order of setup matters, because published must be listening before its address can
    // go into the options, and the options are handed over when publisher is created.
    void findsDomainPublishedBehindDeadLocationAndSilentDomain()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost silent(QStringLiteral("silent"), log);
        silent.setMode(LoopbackHost::Silent);

        ReferenceService published(m_settings);
        QVERIFY(published.listen());
        ReferenceService::Options options;
        options.beaconDomains =
            QStringList{silent.hostPort(), BeaconBuilder::domainOf(published.baseAddress())};
        ReferenceService publisher(m_settings, options);
        QVERIFY(publisher.listen());
        const QString beacon = publisher.baseAddress() + QStringLiteral("quessa/bg.gif");

        const Run run = cli({deadLocation(), beacon, beacon, beacon},
                            {QStringLiteral("--json"), QStringLiteral("discover")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(answer.value(QLatin1String("service_address")).toString(),
                 published.baseAddress());
        // The same beacon is listed three times but fetched once. The publisher itself receives no
        // check, as serving a beacon does not make a host one of the candidates.
        QCOMPARE(publisher.requestCount(QStringLiteral("quessa/bg.gif")), 1);
        QCOMPARE(publisher.requestCount(QStringLiteral("index.php/api/index/check")), 0);
        QCOMPARE(published.requestCount(QStringLiteral("index.php/api/index/check")), 1);
        QCOMPARE(log->lines(),
                 QStringList(QStringLiteral("silent POST /index.php/api/index/check")));
    }

    void plainTextPrintsTheAddress()
    {
        ReferenceService service(m_settings);
        QVERIFY(service.listen());
        const QString beacon = service.baseAddress() + QStringLiteral("quessa/bg.gif");
        const Run run = cli({beacon, beacon, beacon, beacon}, {QStringLiteral("discover")});
        QCOMPARE(run.exitCode, 0);
        // cli() always passes --verbose, so this also shows that standard output holds the address
        // alone and the extra messages go elsewhere.
        QCOMPARE(run.out.trimmed(), service.baseAddress().toUtf8());
    }

    // Three runs against the same services, whose request counts add up from run to run. fallback
    // is the default address, published is what the beacon names, and publisher only serves the
    // beacon.
    void serviceCommandsDiscoverFirstAndNameTheAddress()
    {
        ReferenceService fallback(m_settings);
        QVERIFY(fallback.listen());
        ReferenceService published(m_settings);
        QVERIFY(published.listen());
        ReferenceService::Options options;
        options.beaconDomains = QStringList(BeaconBuilder::domainOf(published.baseAddress()));
        ReferenceService publisher(m_settings, options);
        QVERIFY(publisher.listen());
        const QString beacon = publisher.baseAddress() + QStringLiteral("quessa/bg.gif");
        const QStringList locations{beacon, beacon, beacon, beacon};
        const QString provinces = QStringLiteral("api/server/get_province");

        const Run discovered =
            cli(locations, {QStringLiteral("provinces")}, fallback.baseAddress());
        QCOMPARE(discovered.exitCode, 0);
        QVERIFY2(discovered.err.contains("service address: " + published.baseAddress().toUtf8()),
                 discovered.err.constData());
        QCOMPARE(published.requestCount(provinces), 1);
        QCOMPARE(fallback.requestCount(provinces), 0);

        // Without discovery the default address serves, and no beacon is fetched.
        const Run skipped =
            cli(locations, {QStringLiteral("--no-discover"), QStringLiteral("provinces")},
                fallback.baseAddress());
        QCOMPARE(skipped.exitCode, 0);
        QVERIFY2(skipped.err.contains("service address: " + fallback.baseAddress().toUtf8()),
                 skipped.err.constData());
        QCOMPARE(fallback.requestCount(provinces), 1);
        // Still the single download from the first run, so --no-discover made no beacon request.
        QCOMPARE(publisher.requestCount(QStringLiteral("quessa/bg.gif")), 1);

        // When no beacon leads anywhere, the command still runs on the default address.
        const Run fellBack =
            cli({deadLocation()}, {QStringLiteral("provinces")}, fallback.baseAddress());
        // Failed discovery is not an error for a service command, in contrast to the discover
        // command, which exits with 3 in everySourceFailingExitsWithThree().
        QCOMPARE(fellBack.exitCode, 0);
        QVERIFY2(fellBack.err.contains("service address: " + fallback.baseAddress().toUtf8()),
                 fellBack.err.constData());
        QCOMPARE(fallback.requestCount(provinces), 2);
    }

    void beaconCommandWritesAFileTheClientReads()
    {
        const QString config = m_dir.filePath(QStringLiteral("publisher.ini"));
        QVERIFY(m_settings.save(config));
        QProcess process;
        process.start(QStringLiteral(ORVANEIP_DEVSERVICE_PATH),
                      {QStringLiteral("beacon"), QStringLiteral("--config"), config,
                       QStringLiteral("--domains"), QStringLiteral("a.example|127.0.0.1:8080")});
        // A blocking wait is fine here, because this command needs no answer from a service in the
        // test process.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray file = process.readAllStandardOutput();
        QVERIFY(file.startsWith("GIF89a"));
        // The reader must return both domains in the order given on the command line, since that
        // is the order in which the client asks them.
        QCOMPARE(BeaconReader::domains(file, m_settings.discoveryKey),
                 std::optional<QStringList>(
                     {QStringLiteral("a.example"), QStringLiteral("127.0.0.1:8080")}));
    }

    void everySourceFailingExitsWithThree()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost missing(QStringLiteral("missing"), log);
        missing.answer(404, "gone", "text/plain");
        const QString location = missing.url(QStringLiteral("/quessa/bg.gif"));
        const Run run = cli({deadLocation(), location, location, location},
                            {QStringLiteral("--json"), QStringLiteral("discover")});
        QCOMPARE(run.exitCode, 3);
        QVERIFY(QJsonDocument::fromJson(run.out).object().contains(QLatin1String("error")));
        // Three requests for four locations: the dead one refuses the connection and reaches no
        // log, and the missing one is tried each time it is listed.
        QCOMPARE(log->entries.size(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_discover_cli)
#include "tst_discover_cli.moc"
