// The command line's contract as a script meets it: usage errors that name what was wrong,
// --version and help, quiet diagnostics, one JSON error object, JSON types, exit codes. The
// built program runs with --demo (its embedded service on loopback) or without settings.
#include "CliProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Starts the built program as a child process for each check and compares its exit code, standard
// output and standard error with what a script may rely on. Qt Test runs the slots in the order
// they are declared, and a slot with a _data partner once for every row of its table. Commands
// sent through cli() share m_dir, so a login or a tunnel that one run leaves behind is there for
// the next, and the order of slots and rows matters. Slots that need a folder without history, a
// read-only one or another environment set that up for themselves.
class tst_CliContract : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textContract_data();
    void textContract();
    void jsonErrors_data();
    void jsonErrors();
    void jsonTypes();
    void noSettingsSaysWhere();
    void demoFilesAreTheUsersAlone();
    void quiet_data();
    void quiet();
    void unwritableDataDirectory_data();
    void unwritableDataDirectory();

private:
    // Puts the shared data directory in front of args, so the rows need not name it. Global
    // options that a test adds, such as --json or -q, therefore land between the directory and the
    // command.
    CliRun cli(const QStringList &args) const
    {
        return m_process.run(QStringList{QStringLiteral("--data-dir"), m_dir.path()} + args);
    }
    // The program with its data directory mounted read-only for it alone (a mount namespace
    // of its own), as a user meets a folder he may not write. unshare and sh exec, so the
    // process started is the program itself.
    CliRun cliReadOnly(const QString &dir, const QStringList &args) const
    {
        // The shell takes the first word after its script as $0 and the rest as "$@", so $0 is dir
        // and "$@" is the program with its --data-dir and args. If the mount fails, && keeps the
        // program from starting, and the exit code is the mount's. Private propagation keeps the
        // read-only mount out of the namespace this test runs in.
        return m_process.runProgram(
            QStringLiteral("/usr/bin/unshare"),
            QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""), dir,
                        QStringLiteral(ORVANEIP_CLI_PATH), QStringLiteral("--data-dir"), dir} +
                args,
            QByteArray(), 60000);
    }

    // Lives as long as the test object, so what the demo keeps between runs carries over from row
    // to row and from slot to slot.
    QTemporaryDir m_dir;
    // Holds the cleaned environment that the child processes get. A test that needs another one
    // changes a copy, as noSettingsSaysWhere does.
    CliProcess m_process;
};

// Qt Test runs this first and skips the other slots if it fails, so no command gets the empty path
// of a directory that could not be made.
void tst_CliContract::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// The rows run from top to bottom on the shared data directory. The connect rows here all end in
// an error, so none of them leaves a tunnel that would change what the status row reads.
void tst_CliContract::textContract_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // stands in standard output ("" : output is empty)
    QTest::addColumn<QString>("err"); // stands in standard error ("" : nothing is required)

    // The fragment stops after "(build ", so the row holds whatever the build is called.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "orvaneip-cli 1.0.0 (build "
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "exit codes:"
                          << "";
    QTest::newRow("help lists every option") << QStringList{"-h"} << 0 << "--timeout S"
                                             << "";
    QTest::newRow("help COMMAND") << QStringList{"help", "ping"} << 0 << "-W TIMEOUT"
                                  << "";
    QTest::newRow("COMMAND --help") << QStringList{"lines", "--help"} << 0 << "--keyword K"
                                    << "";
    // cli() still passes --data-dir, so this is a command line with a global option and no
    // command.
    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << "usage: orvaneip-cli";
    // The line break and "Try" are part of the fragment: the cause must end its line and the hint
    // must start the next one.
    QTest::newRow("unknown command") << QStringList{"foo"} << 2 << ""
                                     << "orvaneip-cli: unknown command 'foo'\nTry";
    QTest::newRow("help for an unknown command") << QStringList{"help", "foo"} << 2 << ""
                                                 << "unknown command 'foo'";
    QTest::newRow("unknown global option") << QStringList{"--frobnicate", "lines"} << 2 << ""
                                           << "unknown option '--frobnicate'";
    // An option that follows a command is reported under that command's name, unlike the global
    // one above.
    QTest::newRow("unknown command option")
        << QStringList{"--demo", "lines", "--frobnicate"} << 2 << ""
        << "orvaneip-cli lines: unknown option --frobnicate";
    QTest::newRow("timeout not a number") << QStringList{"--timeout", "soon", "lines"} << 2 << ""
                                          << "--timeout needs";
    QTest::newRow("cycle under the floor")
        << QStringList{"--demo", "rotate", "--cycle", "5"} << 2 << ""
        << "--cycle is at least 10, not 5";
    // Shows that --timeout takes fractions, while 0 in the next row falls below the floor of 0.1.
    QTest::newRow("a fraction of a second")
        << QStringList{"--timeout", "1.5", "--demo", "provinces"} << 0 << "北京"
        << "";
    QTest::newRow("no time at all")
        << QStringList{"--timeout", "0", "--demo", "provinces"} << 2 << ""
        << "--timeout needs a number of seconds from 0.1 to 3600";
    // The value, about 1e20, is beyond a 64-bit integer, whose unsigned maximum is about 1.8e19.
    // The message must still name the upper bound and repeat the digits as typed, so a wrapped or
    // clamped number would fail here.
    QTest::newRow("a huge number")
        << QStringList{"--demo", "rotate", "--cycle", "99999999999999999999"} << 2 << ""
        << "--cycle is at most 86400, not 99999999999999999999";
    // Each option is valid by itself; the pair is a usage error with exit code 2, where an address
    // the service does not list gives 1 further down.
    QTest::newRow("a line and a random line")
        << QStringList{"--demo", "connect", "--line", "127.16.0.12", "--random"} << 2 << ""
        << "--line and --random cannot be combined";
    QTest::newRow("the fixed server and a random line")
        << QStringList{"--demo", "connect", "--random", "--fixed"} << 2 << ""
        << "--fixed and --random cannot be combined";
    QTest::newRow("a search with a filter")
        << QStringList{"--demo", "lines", "--keyword", "移动", "--city", "西城"} << 2 << ""
        << "--keyword and --city cannot be combined";
    QTest::newRow("an option given twice")
        << QStringList{"--demo", "lines", "--page", "1", "--page", "2"} << 2 << ""
        << "--page given twice";
    QTest::newRow("quiet and verbose")
        << QStringList{"-q", "--verbose", "--demo", "provinces"} << 2 << ""
        << "--quiet and --verbose cannot be combined";
    QTest::newRow("quiet") << QStringList{"-q", "--demo", "provinces"} << 0 << ""
                           << "";
    // With --count 1 the state at the start is already enough to end the watch. Exit code 5 goes
    // with having no tunnel, and the text needs a data directory in which none was made yet, so a
    // row or slot that connects must not come before this one. The fragment ends before the leak
    // protection state, which may be either.
    QTest::newRow("a watch that ends after the state it starts in")
        << QStringList{"--demo", "status", "--watch", "--count", "1"} << 5
        << "no tunnel profile yet; leak protection "
        << "";
    QTest::newRow("a count without a watch")
        << QStringList{"--demo", "status", "--count", "2"} << 2 << ""
        << "--count counts the changes of --watch";
    // The command line is well formed and it is the answer that has nothing to offer, hence exit
    // code 1 and not 2.
    QTest::newRow("a province nobody knows")
        << QStringList{"--demo", "lines", "--province", "Nowhere"} << 1 << ""
        << "the service lists no lines in Nowhere";
    // The demo's unfiltered list has 300 pages, so 301 is the first page that does not exist.
    // Another number of demo lines can move this limit.
    QTest::newRow("a page past the last")
        << QStringList{"--demo", "lines", "--page", "301"} << 1 << ""
        << "page 301 is past the last page, 300";
    QTest::newRow("a search pages")
        << QStringList{"--demo", "lines", "--keyword", "移动", "--page", "2"} << 0 << "移动"
        << "";
    // Here 301 is a package's id. With --pay ali both amounts must appear, the list price of 30
    // first and then the 29 charged.
    QTest::newRow("price as Alipay charges it")
        << QStringList{"--demo", "price", "301", "--pay", "ali"} << 0
        << "price of 301: ¥30, ¥29 with Alipay"
        << "";
    // Text that is no whole number is a usage error, exit code 2. The well-formed id 999999 below
    // gets as far as the service and is refused with 1.
    QTest::newRow("a package that is no number") << QStringList{"--demo", "price", "abc"} << 2 << ""
                                                 << "PAK_ID (a package's id, see 'packages') "
                                                    "needs a whole number";
    QTest::newRow("settings missing")
        << QStringList{"--config", "/nonexistent/orvaneip.ini", "lines"} << 2 << ""
        << "/nonexistent/orvaneip.ini";
    // Results only: the service address is a diagnostic for --verbose.
    QTest::newRow("quiet by default") << QStringList{"--demo", "provinces"} << 0 << "北京"
                                      << "";
    // The fragment ends before the port, so the row does not depend on which one the embedded
    // service listens on.
    QTest::newRow("verbose") << QStringList{"--demo", "--verbose", "provinces"} << 0 << "北京"
                             << "service address: http://127.0.0.1:";
    // The opening quotation mark ends the fragment: the service's own words must follow, but their
    // wording is left open.
    QTest::newRow("refusal on standard error")
        << QStringList{"--demo", "price", "999999"} << 1 << ""
        << "orvaneip-cli price: refused by the service: \"";
    QTest::newRow("an unknown line is refused")
        << QStringList{"--demo", "connect", "--line", "127.99.99.99"} << 1 << ""
        << "the service lists no line with the address 127.99.99.99";
    // This account has no expiry date, and the field must say so instead of standing blank.
    QTest::newRow("empty fields read none")
        << QStringList{"--demo", "--user", "guest01", "account"} << 0 << "expires: none"
        << "";
}

void tst_CliContract::textContract()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun run = cli(args);
    // Standard error is the failure text because it tells why the code differs. A crash or a run
    // past the time limit gives -1, which no row expects.
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    // An empty column is strict here and lenient for standard error below: a command that fails
    // must leave nothing in a script's pipe, while its diagnostics may say more than the row asks.
    // The output is decoded from UTF-8 so that fragments such as 北京 or ¥30 can match.
    if (out.isEmpty())
        QVERIFY2(run.out.isEmpty(), run.out.constData());
    else
        QVERIFY2(QString::fromUtf8(run.out).contains(out), run.out.constData());
    if (!err.isEmpty())
        QVERIFY2(QString::fromUtf8(run.err).contains(err), run.err.constData());
    // Checks every successful row at once for the address line that belongs to --verbose.
    if (exitCode == 0 && !args.contains(QStringLiteral("--verbose")))
        QVERIFY2(!run.err.contains("service address"), run.err.constData());
}

// Exit code 2 covers both "usage" and "settings" here, so a script needs the kind to tell them
// apart; "refused" goes with 1.
void tst_CliContract::jsonErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("kind");

    QTest::newRow("unknown command") << QStringList{"foo"} << 2 << "usage";
    QTest::newRow("no command") << QStringList{} << 2 << "usage";
    QTest::newRow("a province nobody knows")
        << QStringList{"--demo", "lines", "--province", "Nowhere"} << 1 << "refused";
    QTest::newRow("cities") << QStringList{"--demo", "cities"} << 2 << "usage";
    // Neither --demo nor a settings file is given, yet the kind must be "usage": the missing
    // argument is reported before any lack of settings.
    QTest::newRow("ping") << QStringList{"ping"} << 2 << "usage";
    QTest::newRow("rotate") << QStringList{"--demo", "rotate"} << 2 << "usage";
    QTest::newRow("settings") << QStringList{"--config", "/nonexistent", "provinces"} << 2
                              << "settings";
    QTest::newRow("price") << QStringList{"--demo", "price", "999999"} << 1 << "refused";
    QTest::newRow("connect") << QStringList{"--demo", "connect", "--line", "127.99.99.99"} << 1
                             << "refused";
    // The account is changed with --user, and the refusal must come out as the same kind of object
    // as one for an unknown line.
    QTest::newRow("connect without rights")
        << QStringList{"--demo", "--user", "guest01", "connect", "--random"} << 1 << "refused";
}

void tst_CliContract::jsonErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, kind);
    const CliRun run = cli(QStringList{QStringLiteral("--json")} + args);
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    // The last line is the one error object; its code is the service's for a refusal.
    const QJsonObject error = run.error();
    // error() reads the last line printed and gives an empty object when there was none, so
    // missing output fails this comparison.
    QCOMPARE(error.value(QStringLiteral("kind")).toString(), kind);
    QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
    // The key must be present even when there is no code to give. A missing key would read as
    // undefined, which is neither null nor a string, so scripts can look at it without testing for
    // it first.
    QVERIFY(error.contains(QStringLiteral("code")));
    QVERIFY(error.value(QStringLiteral("code")).isNull() ||
            error.value(QStringLiteral("code")).isString());
    // Nothing but JSON on standard output.
    for (const QByteArray &line : run.lines)
        QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
}

// Guards the types a script parses: flags must be JSON booleans and not 0 or 1, and counts must be
// numbers and not quoted text. Qt's isDouble() is true for any JSON number, whole ones included.
void tst_CliContract::jsonTypes()
{
    const CliRun login =
        cli({QStringLiteral("--json"), QStringLiteral("--demo"), QStringLiteral("login")});
    QCOMPARE(login.exitCode, 0);
    const QJsonObject account = login.objects().first();
    QVERIFY(account.value(QStringLiteral("session")).isBool());
    QVERIFY(account.value(QStringLiteral("is_super")).isBool());
    QVERIFY(account.value(QStringLiteral("is_pay")).isBool());
    QVERIFY(account.value(QStringLiteral("net_version")).isDouble());

    const CliRun lines =
        cli({QStringLiteral("--json"), QStringLiteral("--demo"), QStringLiteral("lines"),
             QStringLiteral("--page"), QStringLiteral("2")});
    QCOMPARE(lines.exitCode, 0);
    const QJsonObject page = lines.objects().first();
    // Compares type as well as value: the string "2" would not equal QJsonValue(2).
    QCOMPARE(page.value(QStringLiteral("now_page")), QJsonValue(2));
    QVERIFY(page.value(QStringLiteral("page_sum")).isDouble());
    // An empty list gives an empty object here, and the type checks below then fail.
    const QJsonObject line = page.value(QStringLiteral("lines")).toArray().first().toObject();
    QVERIFY(line.value(QStringLiteral("id")).isDouble());
    QVERIFY(line.value(QStringLiteral("load")).isDouble());
    QVERIFY(line.value(QStringLiteral("is_super")).isBool());
    // Unlike id and load, this field is text and must stay so.
    QVERIFY(line.value(QStringLiteral("ip_num")).isString());
}

void tst_CliContract::noSettingsSaysWhere()
{
    // No file anywhere: the message names every place looked at, the machine-wide one
    // included, and the example the package installs.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // A copy, so the changes to the environment below do not reach the slots that run later.
    CliProcess bare = m_process;
    // An empty home hides the settings of whoever runs the test. With both XDG variables gone the
    // defaults apply, ~/.config and /etc/xdg, which are the paths checked below. The test also
    // needs a machine that has no settings file under /etc/xdg, or the command would find one and
    // not end with 2.
    bare.environment.insert(QStringLiteral("HOME"), home.path());
    bare.environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    bare.environment.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    // Calls run() on the copy because cli() would use m_process and its unchanged environment.
    // There is no --demo, so the command cannot do without settings.
    const CliRun run =
        bare.run({QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("provinces")});
    QCOMPARE(run.exitCode, 2);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(home.path() + QStringLiteral("/.config/OrvaneIP/orvaneip.ini")),
             run.err.constData());
    QVERIFY2(err.contains(QStringLiteral("/etc/xdg/OrvaneIP/orvaneip.ini")), run.err.constData());
    // The start of the path is left out because it depends on where the package is installed.
    QVERIFY2(err.contains(QStringLiteral("/doc/orvaneip/orvaneip.ini.example")),
             run.err.constData());
}

void tst_CliContract::demoFilesAreTheUsersAlone()
{
    // The demo's login and its tunnel's state, kept between runs, are for the user alone, as
    // every other file of the data directory.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Works like cli() but on a directory of this test's own, so the login and the tunnel made
    // here do not show up in the shared one that quiet uses next.
    const auto demo = [&](const QStringList &args) {
        return m_process.run(
            QStringList{QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--demo")} + args);
    };
    QCOMPARE(demo({QStringLiteral("login")}).exitCode, 0);
    const CliRun connect = demo({QStringLiteral("connect"), QStringLiteral("--random")});
    QVERIFY2(connect.exitCode == 0, connect.err.constData());
    for (const char *name : {"cli-demo-login", "simulated-tunnel"}) {
        const QFileInfo file(dir.filePath(QLatin1String(name)));
        // Checked first so that a missing file is reported by its name and not as a mismatch of
        // permission flags.
        QVERIFY2(file.exists(), name);
        // Qt reports the owner's rights and, separately, those of the current user, so the read
        // and write flags of the latter are masked out before comparing. Mode 0600 leaves exactly
        // owner read and write; 0644 would also leave the read flags of group and others and fail.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QCOMPARE(demo({QStringLiteral("disconnect")}).exitCode, 0);
}

// The tunnel rows build on one another: the JSON connect brings the tunnel up, the second connect
// finds it up, status reads it and ends with 0 instead of 5, and disconnect takes it down. Moving
// or removing one changes what the next ones meet.
void tst_CliContract::quiet_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // in standard error; "" : standard error stays empty

    QTest::newRow("a list") << QStringList{"--demo", "provinces"} << 0 << "";
    QTest::newRow("a page of lines and its summary")
        << QStringList{"--demo", "lines", "--page", "2"} << 0 << "";
    QTest::newRow("an account") << QStringList{"--demo", "account"} << 0 << "";
    QTest::newRow("a streamed connect, in JSON too")
        << QStringList{"--demo", "--json", "connect"} << 0 << "";
    QTest::newRow("the note of a connect that is up already")
        << QStringList{"--demo", "connect"} << 0 << "";
    QTest::newRow("a state read by its exit code") << QStringList{"--demo", "status"} << 0 << "";
    QTest::newRow("disconnect") << QStringList{"--demo", "disconnect"} << 0 << "";
    QTest::newRow("a refusal still says why")
        << QStringList{"--demo", "price", "999999"} << 1 << "refused by the service";
    // Standard error stays empty because with --json the cause goes to standard output, where
    // quiet() looks for it.
    QTest::newRow("a refusal is still an error object")
        << QStringList{"--demo", "--json", "price", "999999"} << 1 << "";
    QTest::newRow("a usage error still says why")
        << QStringList{"--demo", "lines", "--page", "0"} << 2 << "--page is at least 1";
    QTest::newRow("no service still says why")
        << QStringList{"--config", "/nonexistent/orvaneip.ini", "provinces"} << 2
        << "/nonexistent/orvaneip.ini";
}

void tst_CliContract::quiet()
{
    // -q keeps results, summaries, notes and streamed states back; a failure still speaks.
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    const CliRun run = cli(QStringList{QStringLiteral("-q")} + args);
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    // QStringList::contains compares whole elements, so "connect" does not match "disconnect", and
    // the last check below has to name both. Those two are not run a second time because that
    // would meet, or change, the tunnel state the neighbouring rows rely on.
    const bool json = args.contains(QStringLiteral("--json"));
    // A success must print nothing, with or without --json, and so must a failure in plain text.
    // What remains is a failure with --json, checked next.
    if (exitCode == 0 || !json)
        QVERIFY2(run.out.isEmpty(), run.out.constData());
    if (json && exitCode != 0) {
        // The one error object, and nothing before it.
        QCOMPARE(run.lines.size(), 1);
        // The kind is fixed because the table's one failing JSON row is a refusal. A row that
        // fails in another way would need a column for it.
        QCOMPARE(run.error().value(QStringLiteral("kind")).toString(), QStringLiteral("refused"));
    }
    // Stricter than in textContract: here an empty column demands an empty standard error.
    if (err.isEmpty())
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    else
        QVERIFY2(QString::fromUtf8(run.err).contains(err), run.err.constData());
    // Without -q the same command does print: the row shows what -q held back.
    if (exitCode == 0 && !args.contains(QStringLiteral("disconnect")) &&
        !args.contains(QStringLiteral("connect")))
        QVERIFY(!cli(args).out.isEmpty());
}

// Exit code 2 marks the commands that cannot do their work without writing, while 0 and 5 are the
// usual results of commands that carry on with a note. In the texts %1 stands for the data
// directory, which is known only once the test has made it.
void tst_CliContract::unwritableDataDirectory_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // the note or the failure, in English, on standard error

    // What a command must keep cannot be kept: it fails before it starts, saying where.
    QTest::newRow("login") << QStringList{"--demo", "login"} << 2
                           << "the account's files cannot be kept in the data directory";
    QTest::newRow("connect") << QStringList{"--demo", "connect"} << 2
                             << "the tunnel's profile and what status tells of it cannot be kept";
    QTest::newRow("leak protection's choice") << QStringList{"--demo", "leak-protection", "off"}
                                              << 2 << "cannot be kept in the data directory";
    // A login made for this command alone writes the account's files.
    QTest::newRow("a login for one command")
        << QStringList{"--demo", "random-line"} << 2
        << "the account's files cannot be written: %1/phone.plist: Read-only file system";
    // The tunnel comes down, but the reason cannot be kept.
    QTest::newRow("disconnect") << QStringList{"--demo", "disconnect"} << 2
                                << "%1/cli-tunnel.json: Read-only file system";
    // What a command only reads, or keeps for later runs' sake: it goes on and says so.
    QTest::newRow("provinces") << QStringList{"--demo", "provinces"} << 0
                               << "the names shell completion offers are not kept";
    // Code 5 is the ordinary answer for having no tunnel, as each row starts with an empty
    // directory; it does not stand for the failed write.
    QTest::newRow("status") << QStringList{"--demo", "status"} << 5
                            << "the data directory cannot be written (%1: Read-only file system): "
                               "login, connect and the other commands that keep files there will "
                               "fail";
}

void tst_CliContract::unwritableDataDirectory()
{
    // Making the mount needs root. Taking away write permission would be no substitute there,
    // since root is not held back by permission bits, whereas a read-only mount refuses root too.
    if (::geteuid() != 0)
        QSKIP("needs root for a read-only mount in a mount namespace of its own");
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    // A new directory for every row, because the check for emptiness below would fail on the
    // shared one, which already holds files from earlier runs.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    err.replace(QStringLiteral("%1"), dir.path());

    const CliRun text = cliReadOnly(dir.path(), args);
    QVERIFY2(text.exitCode == exitCode, text.err.constData());
    QVERIFY2(QString::fromUtf8(text.err).contains(err), text.err.constData());
    QVERIFY2(!text.err.contains("Documents"), text.err.constData());
    // Nothing was written, and the folder stays as it was.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // The same command again with --json, on the directory just shown to be untouched, so both
    // forms start from the same state.
    const CliRun json = cliReadOnly(dir.path(), QStringList{QStringLiteral("--json")} + args);
    QCOMPARE(json.exitCode, exitCode);
    // Splits failures from commands that went on. A failure must name the directory in its error
    // object; the others must have printed at least one object, the last of them without an
    // "error" part.
    if (exitCode == 2) {
        QCOMPARE(json.error().value(QStringLiteral("kind")).toString(), QStringLiteral("storage"));
        QVERIFY2(json.error().value(QStringLiteral("message")).toString().contains(dir.path()),
                 json.out.constData());
    } else {
        QVERIFY2(!json.objects().isEmpty() && json.error().isEmpty(), json.out.constData());
    }
}

// Runs with a QCoreApplication, which gives QProcess its event loop without needing a display.
QTEST_GUILESS_MAIN(tst_CliContract)
#include "tst_CliContract.moc"
