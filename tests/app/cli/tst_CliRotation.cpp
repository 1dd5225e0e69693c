// rotate against the demo's simulated tunnel: each of K addresses is held for its cycle (the
// last one too), the tunnel stays up at the end unless --disconnect-after, and the separate
// runs of connect, status, rotate and disconnect tell one story.
#include "CliProcess.h"

#include "VPN/SimulatedBackend.h"

#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class tst_CliRotation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachAddressIsHeldItsCycle();
    void disconnectAfter();
    void watchTellsEachChangeOnce();

private:
    CliRun cli(const QStringList &args) const
    {
        return m_process.run(QStringList{QStringLiteral("--demo"), QStringLiteral("--json"),
                                         QStringLiteral("--data-dir"), m_dir.path()} +
                                 args,
                             QByteArray(), 90000);
    }
    QString status() const
    {
        const CliRun run = cli({QStringLiteral("status")});
        return run.objects().value(0).value(QStringLiteral("status")).toString();
    }

    QTemporaryDir m_dir;
    CliProcess m_process;
};

void tst_CliRotation::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_CliRotation::eachAddressIsHeldItsCycle()
{
    constexpr int cycle = 10;
    const CliRun run =
        cli({QStringLiteral("rotate"), QStringLiteral("--cycle"), QString::number(cycle),
             QStringLiteral("--count"), QStringLiteral("2")});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    // When each address was known and when it was let go, from the lines as they arrived (a
    // change of line comes up beside the tunnel in use: no status goes by in between).
    QList<qint64> known;
    QList<qint64> released;
    QList<double> held;
    QStringList addresses;
    const QList<QJsonObject> objects = run.objects();
    for (int i = 0; i < objects.size(); ++i) {
        const QJsonObject &o = objects.at(i);
        const QString event = o.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("address")) {
            known << run.lineTimesMs.at(i);
            addresses << o.value(QStringLiteral("ip")).toString();
        } else if (event == QLatin1String("released")) {
            released << run.lineTimesMs.at(i);
            held << o.value(QStringLiteral("held_seconds")).toDouble();
        }
    }
    QCOMPARE(known.size(), 2);
    QCOMPARE(released.size(), 2);
    QCOMPARE(held.size(), 2);
    // An address is held for its cycle and, but for the last, until the next line's tunnel
    // has come up beside it (the account check and the simulated negotiation, about 1.5 s).
    const double coming = SimulatedBackend::ConnectDelayMs / 1000.0;
    for (int i = 0; i < 2; ++i) {
        const double seen = double(released.at(i) - known.at(i)) / 1000.0;
        const double most = cycle * 1.1 + (i == 0 ? 2 * coming : 0.0);
        QVERIFY2(seen > cycle * 0.9 && seen < most,
                 qPrintable(QStringLiteral("cycle %1 held %2 s").arg(i + 1).arg(seen)));
        QVERIFY2(held.at(i) > cycle * 0.9 && held.at(i) < most,
                 qPrintable(QString::number(held.at(i))));
        QVERIFY(!addresses.at(i).isEmpty());
    }
    QVERIFY(addresses.at(0) != addresses.at(1));
    // It ends connected, and a later run finds the tunnel up.
    QCOMPARE(objects.last().value(QStringLiteral("status")).toString(), QStringLiteral("released"));
    QCOMPARE(status(), QStringLiteral("connected"));
}

void tst_CliRotation::disconnectAfter()
{
    const CliRun run =
        cli({QStringLiteral("rotate"), QStringLiteral("--cycle"), QStringLiteral("10"),
             QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--disconnect-after")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.objects().last().value(QStringLiteral("status")).toString(),
             QStringLiteral("disconnected"));
    QCOMPARE(status(), QStringLiteral("disconnected"));

    // connect in one run, status in the next, disconnect in a third.
    QCOMPARE(cli({QStringLiteral("connect")}).exitCode, 0);
    QCOMPARE(status(), QStringLiteral("connected"));
    QCOMPARE(cli({QStringLiteral("disconnect")}).exitCode, 0);
    QCOMPARE(status(), QStringLiteral("disconnected"));
}

namespace {

// The states of a stream of objects, each once where it repeats (connected, connected: one).
QStringList statesOf(const QList<QJsonObject> &objects)
{
    QStringList states;
    for (const QJsonObject &o : objects) {
        const QString s = o.value(QStringLiteral("status")).toString();
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("status") &&
            (states.isEmpty() || states.last() != s))
            states << s;
    }
    return states;
}

// The values a field takes along the stream, each once where it repeats; none (an empty or
// null field) parts two of the same, and is left out.
QStringList valuesOf(const QList<QJsonObject> &objects, const QString &field)
{
    QStringList values;
    QString before;
    for (const QJsonObject &o : objects) {
        const QString v = o.value(field).toString();
        if (!v.isEmpty() && v != before)
            values << v;
        before = v;
    }
    return values;
}

} // namespace

void tst_CliRotation::watchTellsEachChangeOnce()
{
    // One run watches while others rotate, disconnect and switch leak protection: each state
    // the tunnel passes through, each address, why it went down and each switch is one
    // object, in order, and nothing is said twice.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto run = [&](const QStringList &args) {
        return m_process.run(QStringList{QStringLiteral("--demo"), QStringLiteral("--json"),
                                         QStringLiteral("--data-dir"), dir.path()} +
                                 args,
                             QByteArray(), 90000);
    };
    QCOMPARE(run({QStringLiteral("leak-protection"), QStringLiteral("off")}).exitCode, 0);
    QCOMPARE(run({QStringLiteral("connect")}).exitCode, 0);
    QCOMPARE(run({QStringLiteral("disconnect")}).exitCode, 0);

    QProcess watch;
    watch.setProcessEnvironment(m_process.environment);
    QList<QJsonObject> seen;
    QByteArray pending;
    connect(&watch, &QProcess::readyReadStandardOutput, &watch, [&] {
        pending += watch.readAllStandardOutput();
        for (int end; (end = int(pending.indexOf('\n'))) >= 0; pending.remove(0, end + 1))
            seen << QJsonDocument::fromJson(pending.left(end)).object();
    });
    // A shell that runs this test in the background ignores SIGINT, and so would the watch.
    std::signal(SIGINT, SIG_DFL);
    watch.start(QStringLiteral(ORVANEIP_CLI_PATH),
                {QStringLiteral("--demo"), QStringLiteral("--json"), QStringLiteral("--data-dir"),
                 dir.path(), QStringLiteral("status"), QStringLiteral("--watch")});
    QVERIFY(watch.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        watch.kill();
        watch.waitForFinished(5000);
    });
    const auto last = [&](const QString &field) {
        return seen.isEmpty() ? QString() : seen.last().value(field).toString();
    };
    // The state when it starts: down, by a disconnect.
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 20000);
    QCOMPARE(last(QStringLiteral("status")), QStringLiteral("disconnected"));
    QCOMPARE(last(QStringLiteral("reason")), QStringLiteral("user"));

    const CliRun rotation =
        run({QStringLiteral("rotate"), QStringLiteral("--cycle"), QStringLiteral("10"),
             QStringLiteral("--count"), QStringLiteral("2")});
    QVERIFY2(rotation.exitCode == 0, rotation.err.constData());
    // Every address the tunnel held: the two kept, and any the repeat rule sent on at once.
    QStringList addresses;
    int kept = 0;
    for (const QJsonObject &o : rotation.objects()) {
        const QString event = o.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("address") || event == QLatin1String("refused"))
            addresses << o.value(QStringLiteral("ip")).toString();
        kept += event == QLatin1String("address");
    }
    QCOMPARE(kept, 2);
    QTRY_COMPARE_WITH_TIMEOUT(last(QStringLiteral("ip")), addresses.last(), 20000);

    QCOMPARE(run({QStringLiteral("disconnect")}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(last(QStringLiteral("reason")), QStringLiteral("user"), 20000);
    QCOMPARE(run({QStringLiteral("leak-protection"), QStringLiteral("on")}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(last(QStringLiteral("leak_protection")) != QLatin1String("off"),
                             20000);
    QCOMPARE(run({QStringLiteral("leak-protection"), QStringLiteral("off")}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(last(QStringLiteral("leak_protection")), QStringLiteral("off"),
                              20000);

    // Interrupted, it ends as a program a user stops with ^C.
    QVERIFY(::kill(pid_t(watch.processId()), SIGINT) == 0);
    QVERIFY(watch.waitForFinished(10000));
    QCOMPARE(watch.exitStatus(), QProcess::CrashExit);
    QCOMPARE(watch.exitCode(), SIGINT);

    QStringList told; // what the watch printed, for the messages below
    for (const QJsonObject &o : seen)
        told << QStringList{o.value(QStringLiteral("status")).toString(),
                            o.value(QStringLiteral("ip")).toString(),
                            o.value(QStringLiteral("line")).toString(),
                            o.value(QStringLiteral("reason")).toString(),
                            o.value(QStringLiteral("leak_protection")).toString()}
                    .join(QLatin1Char('/'));
    const QByteArray story = told.join(QStringLiteral(" | ")).toUtf8();
    // Every object tells something the one before did not.
    const QStringList tracked{QStringLiteral("status"), QStringLiteral("ip"),
                              QStringLiteral("line"), QStringLiteral("reason"),
                              QStringLiteral("leak_protection")};
    for (int i = 1; i < seen.size(); ++i) {
        bool differs = false;
        for (const QString &field : tracked)
            differs = differs || seen.at(i).value(field) != seen.at(i - 1).value(field);
        QVERIFY2(differs, story.constData());
    }
    // Each state the rotation went through, once and in order, between the disconnects'.
    const QStringList states =
        QStringList{QStringLiteral("disconnected")} + statesOf(rotation.objects()) +
        QStringList{QStringLiteral("disconnecting"), QStringLiteral("disconnected")};
    QVERIFY2(statesOf(seen) == states, story.constData());
    // Each address once, as the rotation found it; why it went down; both switches.
    QVERIFY2(valuesOf(seen, QStringLiteral("ip")) == addresses, story.constData());
    QVERIFY2(valuesOf(seen, QStringLiteral("reason")) ==
                 (QStringList{QStringLiteral("user"), QStringLiteral("user")}),
             story.constData());
    const QStringList leak = valuesOf(seen, QStringLiteral("leak_protection"));
    QVERIFY2(leak.size() == 3 && leak.last() == QLatin1String("off"), story.constData());
}

QTEST_GUILESS_MAIN(tst_CliRotation)
#include "tst_CliRotation.moc"
