// Every wait of a command ends within what --timeout allows, with the real cause: a service
// that accepts and never answers, one that trickles its answer forever, beacons that stay
// silent, and nothing listening at all. Everything runs on loopback in this process.
#include "CliProcess.h"
#include "Discovery/LoopbackHost.h"
#include "Platform/ServiceSettings.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_CliBoundedWaits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serviceCallEndsInTime_data();
    void serviceCallEndsInTime();
    void silentBeaconsShowProgressAndEnd();

private:
    // A settings file whose service and beacons are at base.
    QString configFor(const QString &base, const QStringList &beacons);
    CliRun cli(const QString &config, const QStringList &args) const
    {
        return m_process.run(QStringList{QStringLiteral("--config"), config,
                                         QStringLiteral("--data-dir"),
                                         m_dir.filePath(QStringLiteral("data"))} +
                             args);
    }

    QTemporaryDir m_dir;
    CliProcess m_process;
    std::shared_ptr<RequestLog> m_log = std::make_shared<RequestLog>();
};

void tst_CliBoundedWaits::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_CliBoundedWaits::configFor(const QString &base, const QStringList &beacons)
{
    ServiceSettings settings = ServiceSettings::generated(base);
    settings.beaconLocations = beacons;
    const QString path = m_dir.filePath(QStringLiteral("orvaneip-%1.ini").arg(qHash(base)));
    return settings.save(path) ? path : QString();
}

void tst_CliBoundedWaits::serviceCallEndsInTime_data()
{
    QTest::addColumn<int>("mode"); // LoopbackHost::Mode, or -1: nothing listens
    QTest::addColumn<QString>("cause");
    QTest::newRow("silent") << int(LoopbackHost::Silent) << "no answer from the service at";
    QTest::newRow("dripping") << int(LoopbackHost::Trickle) << "no answer from the service at";
    QTest::newRow("endless") << int(LoopbackHost::Endless) << "larger than";
    QTest::newRow("nothing listens") << -1 << "refused the connection";
}

void tst_CliBoundedWaits::serviceCallEndsInTime()
{
    QFETCH(int, mode);
    QFETCH(QString, cause);
    LoopbackHost host(QStringLiteral("service"), m_log);
    // The trickle's body is long enough to outlast the timeout many times over.
    host.answer(200, QByteArray(4096, ' ') + "{\"ret\":0,\"ret_data\":[]}");
    QString base;
    if (mode >= 0) {
        host.setMode(LoopbackHost::Mode(mode));
        base = host.url(QStringLiteral("/"));
    } else {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        base = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    }
    const QString config = configFor(base, {base + QStringLiteral("quessa/bg.gif")});
    QVERIFY(!config.isEmpty());

    const CliRun run = cli(config, {QStringLiteral("--timeout"), QStringLiteral("2"),
                                    QStringLiteral("--no-discover"), QStringLiteral("provinces")});
    QCOMPARE(run.exitCode, 3);
    // The whole command within its bound: one exchange of 2 s, and the program's start.
    QVERIFY2(run.elapsedMs < 2000 + 3000, qPrintable(QString::number(run.elapsedMs)));
    QVERIFY2(QString::fromUtf8(run.err).contains(cause), run.err.constData());
    if (cause.startsWith(QLatin1String("no answer")))
        QVERIFY2(run.err.contains("within 2 s"), run.err.constData());
}

void tst_CliBoundedWaits::silentBeaconsShowProgressAndEnd()
{
    // Four beacon locations that never answer, then the default address, silent too: the
    // whole command ends within its --timeout, however many exchanges it had left.
    LoopbackHost host(QStringLiteral("silent"), m_log);
    host.setMode(LoopbackHost::Silent);
    const QString base = host.url(QStringLiteral("/"));
    const QString beacon = base + QStringLiteral("quessa/bg.gif");
    const QString config = configFor(base, {beacon, beacon, beacon, beacon});
    QVERIFY(!config.isEmpty());
    const QStringList args{QStringLiteral("--timeout"), QStringLiteral("2"),
                           QStringLiteral("provinces")};

    // Standard error is no terminal here (a script, cron): no progress, one line of cause.
    const CliRun run = cli(config, args);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.elapsedMs < 2000 + 3000, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(run.err.trimmed().count('\n'), 0);
    QVERIFY2(run.err.contains("could not be found within 2 s (--timeout bounds the whole "
                              "command, the beacon files included"),
             run.err.constData());

    // At a terminal the wait shows its progress once it passes a second.
    const CliRun atTerminal = m_process.runAtTerminal(
        QStringList{QStringLiteral("--config"), config, QStringLiteral("--data-dir"),
                    m_dir.filePath(QStringLiteral("data"))} +
        args);
    QCOMPARE(atTerminal.exitCode, 3);
    QVERIFY2(atTerminal.out.contains("looking for the service… 1/4"), atTerminal.out.constData());

    // --json keeps standard error free of progress and says it in the error object; a
    // fraction of a second is a timeout too, and the message gives it as it was written.
    const CliRun json =
        cli(config, {QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("1.5"),
                     QStringLiteral("--no-discover"), QStringLiteral("provinces")});
    QCOMPARE(json.exitCode, 3);
    QVERIFY2(json.err.isEmpty(), json.err.constData());
    QVERIFY2(json.elapsedMs < 1500 + 3000, qPrintable(QString::number(json.elapsedMs)));
    QCOMPARE(json.error().value(QStringLiteral("kind")).toString(), QStringLiteral("transport"));
    QVERIFY2(json.error()
                 .value(QStringLiteral("message"))
                 .toString()
                 .contains(QLatin1String("within 1.5 s")),
             json.out.constData());
}

QTEST_GUILESS_MAIN(tst_CliBoundedWaits)
#include "tst_CliBoundedWaits.moc"
