// Every command's --json output, checked line by line against the program's output schema
// (src/app/cli/orvaneip-cli.schema.json) with a JSON Schema validator: the types a script
// relies on are the ones the schema documents. The commands run against --demo, whose
// reference service and simulated tunnel live in the program itself; ping pings 127.0.0.1.
#include "CliProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the program with sample arguments and judges what it prints in two ways. The --json rows go
// through check(), which hands the output and the command's name to a Python script and returns
// its complaints, while the terse rows are matched against regular expressions. The fault rows
// feed check() hand-written lines, so that a schema which accepts everything would be noticed. The
// runs of everyCommandFollowsTheSchema share one data directory, and their order matters: a row
// run by itself may meet another state than it expects.
class tst_CliSchema : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommandFollowsTheSchema_data();
    void everyCommandFollowsTheSchema();
    void faultsAreFound_data();
    void faultsAreFound();
    void terseFieldsComeFromTheSchema_data();
    void terseFieldsComeFromTheSchema();

private:
    // The validator's verdict on lines as COMMAND's output: empty when they all fit.
    QString check(const QString &command, const QByteArray &lines) const;

    // Kept for the life of the test object, so a tunnel brought up by one row is still there for
    // the status row after it.
    QTemporaryDir m_dir;
    // Apart from m_dir, whose rows connect, clear lists and end in a logout: the terse rows see
    // none of that.
    QTemporaryDir m_terseDir; // a demo of its own, logged in
    CliProcess m_process;
};

void tst_CliSchema::initTestCase()
{
    // A failure here keeps Qt Test from running the other tests. That matters most for
    // faultsAreFound, which takes any text from check() as a fault found: a Python that cannot
    // import the module would make it pass for the wrong reason.
    QVERIFY(m_dir.isValid() && m_terseDir.isValid());
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import jsonschema")});
    QVERIFY(probe.waitForFinished(30000));
    if (probe.exitCode() != 0)
        QFAIL("python3-jsonschema is missing (scripts/install-deps.sh installs it)");
}

// Trouble with the validator itself comes back as text too, because QVERIFY contains a bare return
// and cannot stand in a function that returns a QString. The caller then fails with that text as
// its message.
QString tst_CliSchema::check(const QString &command, const QByteArray &lines) const
{
    QProcess validator;
    validator.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ORVANEIP_CLI_CHECK_OUTPUT), QStringLiteral(ORVANEIP_CLI_SCHEMA), command});
    if (!validator.waitForStarted(10000))
        return QStringLiteral("the validator did not start");
    validator.write(lines);
    // Ends the validator's input once the written bytes are out; a script reading up to the end of
    // its input would otherwise wait until the timeout below.
    validator.closeWriteChannel();
    if (!validator.waitForFinished(60000)) {
        validator.kill();
        validator.waitForFinished(5000);
        return QStringLiteral("the validator did not finish");
    }
    if (validator.exitCode() == 0)
        return QString();
    // Both streams are joined, so a report on standard output and a Python traceback on standard
    // error each reach the test's message.
    return QString::fromUtf8(validator.readAllStandardOutput() + validator.readAllStandardError());
}

void tst_CliSchema::everyCommandFollowsTheSchema_data()
{
    QTest::addColumn<QStringList>("args");
    // The exact exit code wanted, or a negative number where more than one is accepted, as for
    // ping.
    QTest::addColumn<int>("exitCode");

    // In the order a user meets them; the tunnel commands share the demo's one tunnel.
    QTest::newRow("discover") << QStringList{"discover"} << 0;
    QTest::newRow("register") << QStringList{"--password-stdin", "register", "schema01"} << 0;
    QTest::newRow("login") << QStringList{"login"} << 0;
    QTest::newRow("provinces") << QStringList{"provinces"} << 0;
    QTest::newRow("cities") << QStringList{"cities", "北京"} << 0;
    // Rows that fail are checked like the others: with --json, an error must also be printed in a
    // shape the schema allows for that command.
    QTest::newRow("cities of nowhere") << QStringList{"cities", "Nowhere"} << 1;
    QTest::newRow("lines") << QStringList{"lines", "--page", "3"} << 0;
    QTest::newRow("lines searched")
        << QStringList{"lines", "--keyword", "移动", "--page", "2"} << 0;
    QTest::newRow("lines of nowhere") << QStringList{"lines", "--province", "Nowhere"} << 1;
    QTest::newRow("random-line") << QStringList{"random-line"} << 0;
    QTest::newRow("account") << QStringList{"account"} << 0;
    QTest::newRow("account without time") << QStringList{"--user", "guest01", "account"} << 0;
    QTest::newRow("orders") << QStringList{"orders"} << 0;
    QTest::newRow("orders earlier") << QStringList{"orders", "--last-month"} << 0;
    QTest::newRow("packages") << QStringList{"packages"} << 0;
    QTest::newRow("price") << QStringList{"price", "301"} << 0;
    QTest::newRow("price with Alipay") << QStringList{"price", "301", "--pay", "ali"} << 0;
    QTest::newRow("price refused") << QStringList{"price", "999999"} << 1;
    QTest::newRow("order") << QStringList{"order", "301"} << 0;
    QTest::newRow("order with WeChat Pay") << QStringList{"order", "302", "--pay", "wechat"} << 0;
    QTest::newRow("ping") << QStringList{"ping", "127.0.0.1", "-c2", "-i", "0.05"} << -1;
    // status exits with 5 while no tunnel is up, so this row must stay ahead of the first connect;
    // the same command gives 0 after it and 5 again after disconnect.
    QTest::newRow("status before any tunnel") << QStringList{"status"} << 5;
    QTest::newRow("connect") << QStringList{"connect", "--random"} << 0;
    QTest::newRow("status connected") << QStringList{"status"} << 0;
    QTest::newRow("status watched") << QStringList{"status", "--watch", "--count", "1"} << 0;
    QTest::newRow("connect to another line")
        << QStringList{"connect", "--line", "127.16.0.12"} << 0;
    // Leaves its tunnel up, having no --disconnect-after, which gives the disconnect row something
    // to take down.
    QTest::newRow("rotate") << QStringList{"rotate", "--cycle", "10", "--count", "1"} << 0;
    QTest::newRow("disconnect") << QStringList{"disconnect"} << 0;
    QTest::newRow("status after disconnect") << QStringList{"status"} << 5;
    QTest::newRow("favourites add") << QStringList{"favourites", "add", "127.16.0.12"} << 0;
    QTest::newRow("favourites") << QStringList{"favourites"} << 0;
    QTest::newRow("favourites remove") << QStringList{"favourites", "remove", "127.16.0.12"} << 0;
    // The recent and history rows stand after the tunnel rows and before the two clears, so the
    // lists are read before they are emptied.
    QTest::newRow("recent") << QStringList{"recent"} << 0;
    QTest::newRow("history") << QStringList{"history"} << 0;
    QTest::newRow("history since") << QStringList{"history", "--since", "1h"} << 0;
    QTest::newRow("recent clear") << QStringList{"recent", "clear"} << 0;
    QTest::newRow("history clear") << QStringList{"history", "clear"} << 0;
    QTest::newRow("leak-protection") << QStringList{"leak-protection", "status"} << 0;
    QTest::newRow("info") << QStringList{"info"} << 0;
    QTest::newRow("logout") << QStringList{"logout"} << 0;
    QTest::newRow("a usage error") << QStringList{"lines", "--page", "0"} << 2;
}

void tst_CliSchema::everyCommandFollowsTheSchema()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    const CliRun run = m_process.run(QStringList{QStringLiteral("--demo"), QStringLiteral("--json"),
                                                 QStringLiteral("--data-dir"), m_dir.path()} +
                                         args,
                                     QByteArrayLiteral("schema-password\n"), 90000);
    // ping's code depends on whether this system lets it send (0, or 2 with an error object).
    if (exitCode >= 0)
        QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    else
        QVERIFY2(run.exitCode == 0 || run.exitCode == 2, run.out + run.err);
    // A run that printed nothing would give the validator nothing to object to, so silence is
    // failed here.
    QVERIFY2(!run.lines.isEmpty(), run.err.constData());
    // The command word: the first argument that is no global option (nor its value).
    QString command;
    // For --user guest01 account, the inner ++i steps onto guest01 and the loop's own onto
    // account, which is taken. A row using another global option needs a case here, or that option
    // would be taken for the command.
    for (int i = 0; i < args.size() && command.isEmpty(); ++i) {
        if (args.at(i) == QLatin1String("--user"))
            ++i;
        else if (args.at(i) != QLatin1String("--password-stdin"))
            command = args.at(i);
    }
    const QString verdict = check(command, run.out);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

void tst_CliSchema::faultsAreFound_data()
{
    QTest::addColumn<QString>("command");
    // The rows wrap their text in QByteArray because a bare literal would be stored as a QString
    // and not match this column's type.
    QTest::addColumn<QByteArray>("line");

    // The faults a script would trip over, each one the schema must catch.
    QTest::newRow("a price as text")
        << "packages"
        << QByteArray(
               R"({"packages":[{"code":null,"desc":null,"id":301,"is_show":true,"name":"m","origin_price":45,"pak_type":null,"price":"30","show_num":1,"show_price":30,"show_terminal":null,"sort":1,"status":1,"type":null,"value":30}]})");
    QTest::newRow("a line without port")
        << "random-line"
        << QByteArray(
               R"({"city":"c","id":1,"ip":"127.16.0.2","ip_num":"127.16.0.2","is_super":null,"load":9,"name":"n","province":"p"})");
    QTest::newRow("a yes/no as text")
        << "lines"
        << QByteArray(
               R"({"page_sum":1,"now_page":1,"total":1,"keyword":null,"province":null,"city":null,"lines":[{"city":"c","id":1,"ip":"i","ip_num":"i","is_super":"1","load":9,"name":"n","port":4500,"province":"p"}]})");
    QTest::newRow("a load with a fraction")
        << "random-line"
        << QByteArray(
               R"({"city":"c","id":1,"ip":"i","ip_num":"i","is_super":null,"load":9.5,"name":"n","port":4500,"province":"p"})");
    QTest::newRow("an error kind nobody knows")
        << "status" << QByteArray(R"({"error":{"kind":"oops","message":"m","code":null}})");
    QTest::newRow("not JSON") << "status" << QByteArray("status: connected");
}

void tst_CliSchema::faultsAreFound()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, line);
    // Only the presence of a complaint is tested, not which one, so each row should carry a single
    // fault: a second one would hide that the first is no longer caught.
    QVERIFY(!check(command, line + '\n').isEmpty());
}

void tst_CliSchema::terseFieldsComeFromTheSchema_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Left empty for a row whose arguments must be refused. The others are anchored with ^ and $,
    // since match() would otherwise accept a fitting piece of a longer row.
    QTest::addColumn<QString>("firstRow"); // a regular expression for the first row

    QTest::newRow("lines, default fields")
        << QStringList{"-t", "lines", "--province", "北京"} << 0
        << "^127\\.16\\.0\\.\\d+\\t\\S+\\t北京\\t\\S+\\t\\d+\\t(true|false)$";
    // Columns come in the order asked for, not the schema's or the default one: load first, then
    // the address.
    QTest::newRow("lines, chosen fields") << QStringList{"--fields", "load,ip_num", "lines"} << 0
                                          << "^\\d+\\t127\\.16\\.\\d+\\.\\d+$";
    // A dot reaches into a nested object: last inside use_detail.
    QTest::newRow("a nested field")
        << QStringList{"-f", "use_detail.last,username", "account"} << 0 << "^558\\tdemo01$";
    QTest::newRow("a list of words") << QStringList{"-t", "provinces"} << 0 << "^北京$";
    QTest::newRow("price") << QStringList{"-f", "amount,pay", "price", "301", "--pay", "ali"} << 0
                           << "^29\\tali$";
    QTest::newRow("a favourite added") << QStringList{"-t", "favourites", "add", "127.16.0.5"} << 0
                                       << "^127\\.16\\.0\\.5\\t东城联通04\\t北京\\t东城$";
    QTest::newRow("no such field") << QStringList{"-f", "colour", "lines"} << 2 << "";
    QTest::newRow("terse and JSON") << QStringList{"-t", "-j", "lines"} << 2 << "";
}

void tst_CliSchema::terseFieldsComeFromTheSchema()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, firstRow);
    // --json is not passed here as it is in the schema test, so -j comes only from the row that
    // combines it with -t.
    const CliRun run = m_process.run(
        QStringList{QStringLiteral("--demo"), QStringLiteral("--data-dir"), m_terseDir.path()} +
        args);
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    if (firstRow.isEmpty()) {
        // Refused before anything ran: no row, and the reason said once.
        QVERIFY2(!run.out.contains('\t'), run.out.constData());
        QVERIFY(!(run.out + run.err).isEmpty());
        return;
    }
    QVERIFY(!run.lines.isEmpty());
    // Only the first row's content is matched; later rows are held to its number of tabs. With
    // load,ip_num that is one tab in each row, so a value left out together with its separator
    // would show.
    QVERIFY2(QRegularExpression(firstRow).match(QString::fromUtf8(run.lines.first())).hasMatch(),
             run.out.constData());
    // Every row has as many fields as the first.
    for (const QByteArray &row : run.lines)
        QCOMPARE(row.count('\t'), run.lines.first().count('\t'));
}

// The guiless main creates a QCoreApplication, enough for QProcess and usable without a display.
QTEST_GUILESS_MAIN(tst_CliSchema)
#include "tst_CliSchema.moc"
