// The connect command as a script sees it: orvaneip-cli --demo --json against its embedded
// reference service (loopback) and the simulated tunnel. Every line carries the tunnel's
// status and the public address; a refusal follows them as the one error object.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_ConnectCli : public QObject
{
    Q_OBJECT
private slots:
    void linesCarryStatusAndAddress_data();
    void linesCarryStatusAndAddress();
};

// Both rows run the same command and differ in the account alone. The exit code, the last status
// and the presence of an address must change together: 0, "connected" and an address, or 1,
// "disconnected" and none.
void tst_ConnectCli::linesCarryStatusAndAddress_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastStatus");
    QTest::addColumn<bool>("address");
    QTest::newRow("super VIP: connected with an address")
        << "demo01"
        << "demo123456" << 0 << "connected" << true;
    QTest::newRow("no super VIP: refused, still down")
        << "guest01"
        << "guest123456" << 1 << "disconnected" << false;
}

void tst_ConnectCli::linesCarryStatusAndAddress()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, lastStatus);
    QFETCH(bool, address);

    // A new home and data folder for each row keep a stored session or the settings of the person
    // running the tests from changing the result.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(ORVANEIP_CLI_PATH),
              {QStringLiteral("--demo"), QStringLiteral("--json"), QStringLiteral("--data-dir"),
               home.filePath(QStringLiteral("data")), QStringLiteral("--user"), user,
               QStringLiteral("--password-stdin"), QStringLiteral("connect"),
               QStringLiteral("--random"), QStringLiteral("--wait"), QStringLiteral("20")});
    QVERIFY(cli.waitForStarted(5000));
    cli.write(password.toUtf8() + '\n');
    // Closing the channel ends the input, so a client that reads on after the password line does
    // not hang.
    cli.closeWriteChannel();
    // Twice the 20 seconds of --wait, leaving room for starting the embedded service and logging
    // in. The process is killed and collected before QFAIL leaves the function.
    if (!cli.waitForFinished(40000)) {
        cli.kill();
        cli.waitForFinished(2000);
        QFAIL("connect did not end");
    }
    const QByteArray errors = cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == exitCode,
             qPrintable(QString::number(cli.exitCode()) + QLatin1Char('\n') + errors));

    QJsonObject last;
    QJsonObject error;
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // A line that is not a JSON object turns into an empty object here and then fails the
        // check for "status", so stray text on standard output is caught too.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Error objects are kept out of last, which must stay the final status line: a refusal is
        // printed after it and has neither a status nor an address at its top level.
        if (o.contains(QStringLiteral("error"))) {
            error = o.value(QStringLiteral("error")).toObject();
            continue;
        }
        QVERIFY2(o.value(QStringLiteral("status")).isString(), line.constData());
        QVERIFY2(o.value(QStringLiteral("ip")).isString(), line.constData());
        last = o;
    }
    QCOMPARE(last.value(QStringLiteral("status")).toString(), lastStatus);
    // The "ip" key is required on each status line, but its value may be empty. For the refused
    // account the last one must be empty, since no tunnel came up.
    QCOMPARE(!last.value(QStringLiteral("ip")).toString().isEmpty(), address);
    // A refusal ends with the one error object after the status lines.
    if (exitCode == 1) {
        // "refused" separates the service's decision about this account from a network or login
        // failure, and the message must not be empty so that a script can show it.
        QCOMPARE(error.value(QStringLiteral("kind")).toString(), QStringLiteral("refused"));
        QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_ConnectCli)
#include "tst_ConnectCli.moc"
