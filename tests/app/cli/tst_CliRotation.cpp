// rotate against the demo's simulated tunnel: each of K addresses is held for its cycle (the
// last one too), the tunnel stays up at the end unless --disconnect-after, and the separate
// runs of connect, status, rotate and disconnect tell one story.
#include "CliProcess.h"

#include "VPN/SimulatedBackend.h"

#include <QTemporaryDir>
#include <QTest>

class tst_CliRotation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachAddressIsHeldItsCycle();
    void disconnectAfter();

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

QTEST_GUILESS_MAIN(tst_CliRotation)
#include "tst_CliRotation.moc"
