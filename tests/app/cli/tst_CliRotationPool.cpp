// rotate --pool against the demo's service and simulated tunnel: a pool of three lines gives
// three addresses, each line in turn, status tells when the next change comes; a rule that
// refuses the addresses the pool brings tries its next line and says when the pool is
// exhausted. The demo's service starts every run with the same address, so the second run's
// first address is one the first run held.
#include "CliProcess.h"

#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QStringList Lines{QStringLiteral("127.16.0.2"), QStringLiteral("127.16.0.3"),
                        QStringLiteral("127.16.0.4")};

QList<QJsonObject> eventsOf(const CliRun &run, const QString &event)
{
    QList<QJsonObject> found;
    for (const QJsonObject &o : run.objects())
        if (o.value(QStringLiteral("event")).toString() == event)
            found << o;
    return found;
}
} // namespace

class tst_CliRotationPool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void threeLinesThreeAddresses();
    void refusedAddressesUntilThePoolIsExhausted();

private:
    QStringList common() const
    {
        return {QStringLiteral("--demo"), QStringLiteral("--json"), QStringLiteral("--data-dir"),
                m_dir.path()};
    }
    QTemporaryDir m_dir;
    CliProcess m_process;
    QStringList m_addresses; // what the first rotation held
};

void tst_CliRotationPool::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_CliRotationPool::threeLinesThreeAddresses()
{
    // status asked while the rotation holds its first address (the rotation runs meanwhile).
    QProcess rotation;
    rotation.setProcessEnvironment(m_process.environment);
    rotation.start(QStringLiteral(ORVANEIP_CLI_PATH),
                   common() + QStringList{QStringLiteral("rotate"), QStringLiteral("--cycle"),
                                          QStringLiteral("10"), QStringLiteral("--count"),
                                          QStringLiteral("3"), QStringLiteral("--pool"),
                                          QStringLiteral("lines:") + Lines.join(',')});
    QVERIFY(rotation.waitForStarted(10000));
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += rotation.readAllStandardOutput();
            return out.contains("\"event\":\"address\"");
        },
        30000));
    const CliRun status = m_process.run(common() + QStringList{QStringLiteral("status")});
    const QJsonValue nextIn = status.objects().value(0).value(QStringLiteral("next_change_in"));
    QVERIFY2(nextIn.isDouble() && nextIn.toInt() >= 0 && nextIn.toInt() <= 10,
             status.out.constData());

    const bool ended = rotation.waitForFinished(90000);
    if (!ended) {
        rotation.kill();
        rotation.waitForFinished(5000);
    }
    QVERIFY(ended);
    QCOMPARE(rotation.exitCode(), 0);
    out += rotation.readAllStandardOutput();
    CliRun run;
    for (const QByteArray &line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            run.lines << line;
    const QList<QJsonObject> addresses = eventsOf(run, QStringLiteral("address"));
    QCOMPARE(addresses.size(), 3);
    QStringList used;
    for (const QJsonObject &a : addresses) {
        m_addresses << a.value(QStringLiteral("ip")).toString();
        used << a.value(QStringLiteral("line")).toString();
    }
    QCOMPARE(used, Lines);
    QCOMPARE(QSet<QString>(m_addresses.cbegin(), m_addresses.cend()).size(), 3);

    // The history holds the three, with their lines.
    const CliRun history = m_process.run(common() + QStringList{QStringLiteral("history")});
    const QJsonArray records =
        history.objects().value(0).value(QStringLiteral("addresses")).toArray();
    QCOMPARE(records.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(records.at(i).toObject().value(QStringLiteral("ip")).toString(),
                 m_addresses.at(i));
}

void tst_CliRotationPool::refusedAddressesUntilThePoolIsExhausted()
{
    QVERIFY(m_addresses.size() == 3);
    QCOMPARE(m_process.run(common() + QStringList{QStringLiteral("disconnect")}).exitCode, 0);
    // A new run brings the first run's addresses again, in the same order; none of the last
    // three may come back.
    const CliRun run =
        m_process.run(common() + QStringList{QStringLiteral("rotate"), QStringLiteral("--cycle"),
                                             QStringLiteral("10"), QStringLiteral("--count"),
                                             QStringLiteral("1"), QStringLiteral("--avoid-last"),
                                             QStringLiteral("3"), QStringLiteral("--pool"),
                                             QStringLiteral("lines:") + Lines.mid(0, 2).join(',')},
                      QByteArray(), 90000);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QList<QJsonObject> refused = eventsOf(run, QStringLiteral("refused"));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().value(QStringLiteral("ip")).toString(), m_addresses.at(0));
    QCOMPARE(refused.first().value(QStringLiteral("reason")).toString(),
             QStringLiteral("within_last"));
    const QList<QJsonObject> exhausted = eventsOf(run, QStringLiteral("exhausted"));
    QCOMPARE(exhausted.size(), 1);
    QCOMPARE(exhausted.first().value(QStringLiteral("tries")).toInt(), 2);
    // The last one is kept, and it is the rotation's one address.
    const QList<QJsonObject> addresses = eventsOf(run, QStringLiteral("address"));
    QCOMPARE(addresses.size(), 1);
    QCOMPARE(addresses.first().value(QStringLiteral("line")).toString(), Lines.at(1));
    QCOMPARE(addresses.first().value(QStringLiteral("ip")).toString(),
             exhausted.first().value(QStringLiteral("ip")).toString());
}

QTEST_GUILESS_MAIN(tst_CliRotationPool)
#include "tst_CliRotationPool.moc"
