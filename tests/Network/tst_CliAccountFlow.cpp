// The account and catalogue commands of orvaneip-cli as a script would use them: the built
// program, run with --demo against its embedded reference service, one JSON object per line.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    // Stays at -1 when the program did not start, ran out of time or crashed. The tests expect
    // codes from 0 to 3, so each of these cases fails the first comparison.
    int exitCode = -1;
    QList<QJsonObject> objects; // stdout, one per line
    // Both streams are also kept raw, for the text mode checks and for searching them for
    // passwords that must not appear.
    QByteArray out;
    QByteArray err;
};

} // namespace

// Each call of cli() is a process of its own, but they share m_dataDir, so whatever the program
// leaves there is seen by later calls. settingsErrorsAreNamed() starts the program itself, in a
// fresh directory for each row.
class tst_CliAccountFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void login();
    void lines();
    void account();
    void packagesPriceAndOrder();
    void outcomes_data();
    void outcomes();
    void registerTakesLongPasswords();
    void textMode();
    void settingsErrorsAreNamed_data();
    void settingsErrorsAreNamed();

private:
    Run cli(const QStringList &args, const QByteArray &password = QByteArray(),
            const QByteArray &stdinText = QByteArray());

    QTemporaryDir m_dataDir;
};

// Checking for the program here gives one clear failure: when this function fails, Qt skips the
// tests, which would otherwise each end with exit code -1.
void tst_CliAccountFlow::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(ORVANEIP_CLI)), ORVANEIP_CLI);
}

// Runs the program once in demo mode and collects its result. Null and empty differ for the last
// two arguments: a null password leaves the variable unset and null stdinText writes nothing,
// while an empty but non-null password would set the variable to an empty value.
Run tst_CliAccountFlow::cli(const QStringList &args, const QByteArray &password,
                            const QByteArray &stdinText)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables from the shell that runs the tests must not reach the program; a password set
    // there would change the rows that expect a missing one.
    env.remove(QStringLiteral("ORVANEIP_PASSWORD"));
    env.remove(QStringLiteral("ORVANEIP_CONFIG"));
    env.insert(QStringLiteral("ORVANEIP_SECRET_STORE"), QStringLiteral("memory"));
    if (!password.isNull())
        env.insert(QStringLiteral("ORVANEIP_PASSWORD"), QString::fromUtf8(password));
    process.setProcessEnvironment(env);
    // The common options come first, so args can begin with further options such as --json and end
    // with the command and its own arguments.
    process.start(
        QStringLiteral(ORVANEIP_CLI),
        QStringList{QStringLiteral("--data-dir"), m_dataDir.path(), QStringLiteral("--demo")} +
            args);
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    if (!stdinText.isNull())
        process.write(stdinText);
    // Signals end of input once the pending text is written. Without it, a command that reads
    // standard input could wait until the timeout.
    process.closeWriteChannel();
    // A program that hangs is killed and then waited for, so that it is gone before the QProcess
    // object is destroyed. Its output is not collected and the exit code stays -1.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A line that is not JSON still adds an entry, an empty object. A stray message on standard
    // output therefore raises the count and fails the tests that expect exactly one object.
    for (const QByteArray &line : run.out.split('\n'))
        if (!line.trimmed().isEmpty())
            run.objects << QJsonDocument::fromJson(line).object();
    return run;
}

void tst_CliAccountFlow::login()
{
    // Neither user nor password is given; demo mode supplies the account demo01.
    const Run run = cli({QStringLiteral("--json"), QStringLiteral("login")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.objects.size(), 1);
    const QJsonObject o = run.objects.first();
    // The output says only whether there is a session, as a boolean; its identifier is checked to
    // be absent below.
    QCOMPARE(o.value(QStringLiteral("session")).toBool(), true);
    QCOMPARE(o.value(QStringLiteral("username")).toString(), QStringLiteral("demo01"));
    QVERIFY(!o.value(QStringLiteral("uid")).toString().isEmpty());
    // The password and the session never reach the output.
    QVERIFY(!run.out.contains("demo123456") && !run.err.contains("demo123456"));
    QVERIFY(!o.contains(QStringLiteral("session_id")));
}

void tst_CliAccountFlow::lines()
{
    // Page 2 is asked for because a program that ignored --page and showed the first page would
    // pass a test for page 1.
    const Run page = cli({QStringLiteral("--json"), QStringLiteral("lines"),
                          QStringLiteral("--page"), QStringLiteral("2")});
    QCOMPARE(page.exitCode, 0);
    QCOMPARE(page.objects.size(), 1);
    const QJsonObject o = page.objects.first();
    // Makes sure that the page asked for really exists.
    QVERIFY(o.value(QStringLiteral("page_sum")).toInt() > 1);
    QCOMPARE(o.value(QStringLiteral("now_page")).toInt(), 2); // a number, as in the record
    const QJsonArray lines = o.value(QStringLiteral("lines")).toArray();
    // first() must not be called on an empty array, and the rest of the test is built on this
    // line.
    QVERIFY(!lines.isEmpty());
    const QJsonObject line = lines.first().toObject();
    for (const char *key : {"id", "name", "city", "province", "ip", "ip_num", "load"})
        QVERIFY2(line.contains(QLatin1String(key)), key);
    // Every address the client may contact lies on loopback.
    QVERIFY(line.value(QStringLiteral("ip")).toString().startsWith(QStringLiteral("127.")));

    // Filter by the city of that line, then search for its name.
    const QString province = line.value(QStringLiteral("province")).toString();
    const QString city = line.value(QStringLiteral("city")).toString();
    // The filter values come from a line the service has just listed, so the test does not depend
    // on particular names in the demo catalogue.
    const Run filtered =
        cli({QStringLiteral("--json"), QStringLiteral("lines"), QStringLiteral("--province"),
             province, QStringLiteral("--city"), city});
    QCOMPARE(filtered.exitCode, 0);
    for (const QJsonValue &v : filtered.objects.first().value(QStringLiteral("lines")).toArray())
        QCOMPARE(v.toObject().value(QStringLiteral("city")).toString(), city);

    const QString name = line.value(QStringLiteral("name")).toString();
    const Run search =
        cli({QStringLiteral("--json"), QStringLiteral("lines"), QStringLiteral("--keyword"), name});
    QCOMPARE(search.exitCode, 0);
    const QJsonArray found = search.objects.first().value(QStringLiteral("lines")).toArray();
    // A keyword may match several lines, so it is enough that the line searched for is among them.
    QVERIFY(std::any_of(found.begin(), found.end(), [&name](const QJsonValue &v) {
        return v.toObject().value(QStringLiteral("name")).toString() == name;
    }));
}

void tst_CliAccountFlow::account()
{
    // No login command precedes this one: each command runs in a new process, and the demo account
    // is used when no user is named.
    const Run run = cli({QStringLiteral("--json"), QStringLiteral("account")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject o = run.objects.first();
    const QJsonObject usage = o.value(QStringLiteral("use_detail")).toObject();
    QVERIFY(usage.contains(QStringLiteral("last_per")));
    QVERIFY(usage.value(QStringLiteral("total")).toInt() >=
            usage.value(QStringLiteral("use")).toInt());
    QVERIFY(o.value(QStringLiteral("last_order")).toObject().contains(QStringLiteral("user")));

    const Run orders = cli({QStringLiteral("--json"), QStringLiteral("orders")});
    QCOMPARE(orders.exitCode, 0);
    // The list may be empty, but it has to be there as an array.
    QVERIFY(orders.objects.first().value(QStringLiteral("orders")).isArray());
}

// Follows a purchase through separate runs: the first package listed gives the id, price gives its
// sum, and that sum is the base for checking the amount of the order.
void tst_CliAccountFlow::packagesPriceAndOrder()
{
    const Run packages = cli({QStringLiteral("--json"), QStringLiteral("packages")});
    QCOMPARE(packages.exitCode, 0);
    const QJsonArray list = packages.objects.first().value(QStringLiteral("packages")).toArray();
    QVERIFY(!list.isEmpty());
    // The id is a JSON number in the list but has to be passed as text on the command line.
    const QString pakId =
        QString::number(list.first().toObject().value(QStringLiteral("id")).toInteger());

    const Run price = cli({QStringLiteral("--json"), QStringLiteral("price"), pakId});
    QCOMPARE(price.exitCode, 0);
    const qint64 sum = price.objects.first().value(QStringLiteral("sum_price")).toInteger();
    // toInteger() gives 0 for a missing or non-numeric value, so this catches that too.
    QVERIFY(sum > 0);

    // Alipay: the payment page of the order, one yuan off, nothing opened.
    const Run ali = cli({QStringLiteral("--json"), QStringLiteral("order"), pakId});
    QCOMPARE(ali.exitCode, 0);
    const QJsonObject a = ali.objects.first();
    // The page address has to carry the same order number that the object reports next to it.
    QVERIFY(a.value(QStringLiteral("url"))
                .toString()
                .contains(QStringLiteral("api/orv/mac_ali?order=") +
                          a.value(QStringLiteral("order")).toString()));
    // For example, a sum of 100 from the price command has to become 99 here. The order above
    // names no --pay, so this is also the default payment.
    QCOMPARE(a.value(QStringLiteral("amount")).toInteger(), sum - 1);

    // For WeChat only the address is checked: it has to lead to the service on loopback.
    const Run wechat = cli({QStringLiteral("--json"), QStringLiteral("order"), pakId,
                            QStringLiteral("--pay"), QStringLiteral("wechat")});
    QCOMPARE(wechat.exitCode, 0);
    QVERIFY(wechat.objects.first()
                .value(QStringLiteral("url"))
                .toString()
                .startsWith(QStringLiteral("http://127.")));
}

// Two families of failure: exit code 1 with kind "refused" when the service says no, and exit code
// 2 with kind "usage" when the command line or the password is not acceptable to begin with.
void tst_CliAccountFlow::outcomes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("kind"); // of the error object

    QTest::newRow("wrong password") << QStringList{"--user", "demo01", "login"}
                                    << QByteArray("not-the-password") << 1 << "refused";
    QTest::newRow("unknown package")
        << QStringList{"price", "999999"} << QByteArray() << 1 << "refused";
    // Three characters are a usage error, unlike the wrong but long enough password of the first
    // row, which is refused with a code.
    QTest::newRow("password too short")
        << QStringList{"--user", "demo01", "login"} << QByteArray("abc") << 2 << "usage";
    // Naming a user switches off the demo's own account, so the password has to come from the
    // caller; without a user the same command succeeds in account().
    QTest::newRow("user without password")
        << QStringList{"--user", "someone01", "account"} << QByteArray() << 2 << "usage";
    // The demo asks for a new account's password as a normal run does; it has none to give.
    QTest::newRow("register without password")
        << QStringList{"register", "newuser01"} << QByteArray() << 2 << "usage";
    // Pages count from 1.
    QTest::newRow("page 0") << QStringList{"lines", "--page", "0"} << QByteArray() << 2 << "usage";
    // Keyword search and filtering by place exclude each other.
    QTest::newRow("keyword with a filter")
        << QStringList{"lines", "--keyword", "x", "--city", "y"} << QByteArray() << 2 << "usage";
    QTest::newRow("cities without province")
        << QStringList{"cities"} << QByteArray() << 2 << "usage";
    QTest::newRow("unknown payment")
        << QStringList{"order", "1", "--pay", "card"} << QByteArray() << 2 << "usage";
}

void tst_CliAccountFlow::outcomes()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, password);
    QFETCH(int, exitCode);
    QFETCH(QString, kind);

    const Run run = cli(QStringList{QStringLiteral("--json")} + args, password);
    // The exit code is compared first, because a run that failed to start has no objects and
    // first() below needs one.
    QCOMPARE(run.exitCode, exitCode);
    // One error object and nothing else; a refusal carries the service's code and message.
    QCOMPARE(run.objects.size(), 1);
    const QJsonObject error = run.objects.first().value(QStringLiteral("error")).toObject();
    QCOMPARE(error.value(QStringLiteral("kind")).toString(), kind);
    QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
    // For other kinds the code has to be present as an explicit null: isNull() is false for a key
    // that is missing, so leaving it out would fail as well.
    if (kind == QLatin1String("refused"))
        QVERIFY(!error.value(QStringLiteral("code")).toString().isEmpty());
    else
        QVERIFY(error.value(QStringLiteral("code")).isNull());
    // The guard is needed because any text contains an empty byte array; without it the rows with
    // no password would fail.
    if (!password.isEmpty())
        QVERIFY(!run.out.contains(password) && !run.err.contains(password));
}

void tst_CliAccountFlow::registerTakesLongPasswords()
{
    // 25 characters: registration and, since the mend, login accept it.
    const QByteArray password("a-password-of-25-letters!");
    // The password goes in through standard input, ended by a newline, and the environment
    // variable stays unset, so --password-stdin is the only source for it.
    const Run run = cli({QStringLiteral("--json"), QStringLiteral("register"),
                         QStringLiteral("newuser01"), QStringLiteral("--password-stdin")},
                        QByteArray(), password + '\n');
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.objects.first().value(QStringLiteral("registered")).toBool(), true);
    QVERIFY(!run.out.contains(password) && !run.err.contains(password));
}

void tst_CliAccountFlow::textMode()
{
    // Standard output carries the rows alone, one line each; the page is said only to a
    // person at a terminal.
    const Run run = cli({QStringLiteral("lines")});
    QCOMPARE(run.exitCode, 0);
    // A page has ten lines, each ended by a newline, with no heading above them.
    QCOMPARE(run.out.count('\n'), 10);
    // trimmed() removes the last newline, so split() yields no empty row at the end. Four tabs
    // separate five columns.
    for (const QByteArray &row : run.out.trimmed().split('\n'))
        QCOMPARE(row.count('\t'), 4);
    // Standard error is a pipe here and not a terminal, so the page notice has to stay away.
    QVERIFY2(!run.err.contains("page 1 of"), run.err.constData());
    const Run provinces = cli({QStringLiteral("provinces")});
    QCOMPARE(provinces.exitCode, 0);
    QVERIFY(provinces.out.count('\n') >= 30);
}

void tst_CliAccountFlow::settingsErrorsAreNamed_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at that path
    QTest::addColumn<bool>("given");         // the path is given with --config
    QTest::addColumn<QString>("named");      // stands in the error besides the file
    QTest::addColumn<int>("exitCode");

    // A complete settings file, from which the faulty ones are derived. All its addresses are on
    // loopback, so nothing outside the machine is contacted.
    const QByteArray complete("[service]\n"
                              "signing_key = k3yForSigning0123456\n"
                              "token_key = TokenKey12345\n"
                              "filler = FillerText123\n"
                              "discovery_key = Discovery1\n"
                              "default_service_address = http://127.0.0.1:9/\n"
                              "default_web_address = http://127.0.0.1:9/\n"
                              "beacon_locations = http://127.0.0.1:9/quessa/bg.gif\n"
                              "ip_lookup_address = http://127.0.0.1:9/ip/lookup\n"
                              "ip_lookup_address_connector = http://127.0.0.1:9/ip/connector\n"
                              "update_web_address = http://127.0.0.1:9/download\n"
                              "[vpn]\n"
                              "backend = simulated\n"
                              "password_suffix = suffix0001\n"
                              "fixed_username = fixuser\n"
                              "fixed_seed = seed012345678901\n"
                              "fixed_shared_secret = shared01234567890\n"
                              "fixed_server_address = 127.0.0.1\n");
    QByteArray withoutKey = complete;
    // The key is renamed, not removed: the file stays well formed and its section is still there,
    // but the required name is no longer found. The error has to give it as "[section] key".
    withoutKey.replace("signing_key", "signing_kee");
    QByteArray withoutVpnKey = complete;
    withoutVpnKey.replace("fixed_shared_secret", "fixed_shared_secrets");

    // With null content and no --config the message cannot name a file, so it has to name the
    // option instead.
    QTest::newRow("no settings file given") << QByteArray() << false << "--config" << 2;
    QTest::newRow("file missing") << QByteArray() << true << "" << 2;
    QTest::newRow("service key missing") << withoutKey << true << "[service] signing_key" << 2;
    QTest::newRow("vpn key missing") << withoutVpnKey << true << "[vpn] fixed_shared_secret" << 2;
    // The complete file is read; nothing answers on the discard port, a transport error.
    QTest::newRow("complete") << complete << true << "" << 3;
}

// Does not use cli(), which adds --demo; here the program has to look for a real settings file.
// Each row gets its own directory, which serves as data directory and holds the file.
void tst_CliAccountFlow::settingsErrorsAreNamed()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, given);
    QFETCH(QString, named);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("orvaneip.ini"));
    if (!content.isNull()) {
        // The file object goes out of scope before the program starts, which writes the buffered
        // content to disk and closes the file.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Otherwise a settings file named in the caller's environment could stand in for the missing
    // one in the first row.
    env.remove(QStringLiteral("ORVANEIP_CONFIG"));
    env.insert(QStringLiteral("ORVANEIP_SECRET_STORE"), QStringLiteral("memory"));
    process.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--json")};
    if (given)
        args << QStringLiteral("--config") << file;
    process.start(QStringLiteral(ORVANEIP_CLI), args << QStringLiteral("provinces"));
    QVERIFY(process.waitForFinished(30000));
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // Only code 2 stands for a settings error. For the complete file the transport code 3 is proof
    // enough that the settings were accepted.
    if (exitCode != 2)
        return;
    // The whole output is parsed as one document, so anything besides the single error object
    // makes parsing fail and leaves kind empty.
    const QJsonObject error = QJsonDocument::fromJson(process.readAllStandardOutput())
                                  .object()
                                  .value(QStringLiteral("error"))
                                  .toObject();
    QCOMPARE(error.value(QStringLiteral("kind")).toString(), QStringLiteral("settings"));
    const QString message = error.value(QStringLiteral("message")).toString();
    // The file path can be expected in the message only when one was passed.
    if (given)
        QVERIFY2(message.contains(file), qPrintable(message));
    QVERIFY2(message.contains(named), qPrintable(message));
}

QTEST_GUILESS_MAIN(tst_CliAccountFlow)
#include "tst_CliAccountFlow.moc"
