// favourites, recent and history as a user's shell meets them, against the demo's service and
// simulated tunnel: what one run keeps the next reads, every wrong use has its exit code, and
// a damaged file is said and set aside rather than lost.
#include "CliProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// Runs the command-line program as a separate process for each step and checks its exit code, its
// output and the files it leaves. State passes from one run to the next through the data
// directory, which init() replaces before every test function and every data row, so no test sees
// another's favourites or history. cli() puts the shared options in front of a command, and list()
// builds on it to read one JSON array. Within a test the order of runs matters, because later
// checks count what earlier commands stored.
class tst_CliLineStores : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void favouritesKeptAcrossRuns();
    void wrongUses_data();
    void wrongUses();
    void connectionsAreRecordedAsHistoryAndRecentLines();
    void damagedFavouritesAreSetAsideAndSaid();

private:
    // JSON is the default because most checks read objects. Pass false for plain text or CSV,
    // where the raw output lines are compared.
    CliRun cli(const QStringList &args, bool json = true) const
    {
        QStringList all{QStringLiteral("--demo"), QStringLiteral("--data-dir"), m_dir->path()};
        if (json)
            all << QStringLiteral("--json");
        return m_process.run(all + args, QByteArray(), 60000);
    }
    // Reads the array under key from the first object printed. With no object or no such key,
    // value() falls back to defaults and the result is an empty array, so use cli() where the exit
    // code matters.
    QJsonArray list(const QString &command, const QString &key) const
    {
        const CliRun run = cli({command});
        return run.objects().value(0).value(key).toArray();
    }

    // Held by pointer so that init() can swap in a new directory; destroying the old QTemporaryDir
    // deletes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    CliProcess m_process;
};

void tst_CliLineStores::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_CliLineStores::favouritesKeptAcrossRuns()
{
    // A data directory without any favourites file counts as an empty list.
    QCOMPARE(list(QStringLiteral("favourites"), QStringLiteral("favourites")).size(), 0);
    const CliRun added =
        cli({QStringLiteral("favourites"), QStringLiteral("add"), QStringLiteral("127.16.0.5")});
    QVERIFY2(added.exitCode == 0, added.err.constData());
    QCOMPARE(added.objects().first().value(QStringLiteral("added")).toBool(), true);
    const QJsonObject line = added.objects().first();
    // Only the address was given, so the name and id must have been looked up in the demo's line
    // list.
    QCOMPARE(line.value(QStringLiteral("name")).toString(), QStringLiteral("东城联通04"));
    QCOMPARE(line.value(QStringLiteral("id")).toInt(), 1004);
    // Adding it again changes nothing and says so.
    const CliRun again =
        cli({QStringLiteral("favourites"), QStringLiteral("add"), QStringLiteral("127.16.0.5")});
    // A duplicate is still a success; only the added flag tells the two cases apart.
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.objects().first().value(QStringLiteral("added")).toBool(), false);
    QCOMPARE(
        cli({QStringLiteral("favourites"), QStringLiteral("add"), QStringLiteral("127.16.0.9")})
            .exitCode,
        0);

    // A later run, in text: one line per favourite, in the order they were added.
    const CliRun text = cli({QStringLiteral("favourites"), QStringLiteral("list")}, false);
    QCOMPARE(text.exitCode, 0);
    // Three adds were made but one was a duplicate, so two lines remain.
    QCOMPARE(text.lines.size(), 2);
    QVERIFY(text.lines.at(0).startsWith("127.16.0.5\t"));
    QVERIFY(text.lines.at(1).startsWith("127.16.0.9\t"));

    const CliRun removed =
        cli({QStringLiteral("favourites"), QStringLiteral("remove"), QStringLiteral("127.16.0.5")});
    QCOMPARE(removed.exitCode, 0);
    const QJsonArray left = list(QStringLiteral("favourites"), QStringLiteral("favourites"));
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().toObject().value(QStringLiteral("ip_num")).toString(),
             QStringLiteral("127.16.0.9"));
}

void tst_CliLineStores::wrongUses_data()
{
    // Exit code 1 with "refused" marks a well-formed command that cannot be carried out; 2 with
    // "usage" marks a command line that is itself wrong.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("kind");
    QTest::newRow("a line the service does not list")
        << QStringList{"favourites", "add", "127.99.0.1"} << 1 << "refused";
    // The directory is new for this row, so the address is not a favourite here although other
    // tests add it.
    QTest::newRow("removing no favourite")
        << QStringList{"favourites", "remove", "127.16.0.5"} << 1 << "refused";
    QTest::newRow("unknown action")
        << QStringList{"favourites", "star", "127.16.0.5"} << 2 << "usage";
    QTest::newRow("add without a line") << QStringList{"favourites", "add"} << 2 << "usage";
    QTest::newRow("two lines") << QStringList{"favourites", "add", "127.16.0.5", "127.16.0.6"} << 2
                               << "usage";
    QTest::newRow("list with an argument")
        << QStringList{"favourites", "list", "x"} << 2 << "usage";
    QTest::newRow("recent with an argument") << QStringList{"recent", "all"} << 2 << "usage";
    QTest::newRow("since no time")
        << QStringList{"history", "--since", "yesterday"} << 2 << "usage";
    QTest::newRow("since without a value") << QStringList{"history", "--since"} << 2 << "usage";
    // The row needs only --csv, since cli() adds --json by default and so makes the clash.
    QTest::newRow("csv with json") << QStringList{"history", "--csv"} << 2 << "usage";
    // 1h is a valid time on its own, so what is rejected here is the filter together with clear.
    QTest::newRow("clear with a filter")
        << QStringList{"history", "clear", "--since", "1h"} << 2 << "usage";
}

void tst_CliLineStores::wrongUses()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, kind);
    // Run in JSON mode so that the error arrives as an object with a kind and a message.
    const CliRun run = cli(args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.error().value(QStringLiteral("kind")).toString(), kind);
    QVERIFY(!run.error().value(QStringLiteral("message")).toString().isEmpty());
}

void tst_CliLineStores::connectionsAreRecordedAsHistoryAndRecentLines()
{
    QCOMPARE(
        cli({QStringLiteral("connect"), QStringLiteral("--line"), QStringLiteral("127.16.0.5")})
            .exitCode,
        0);
    // Held now: the record is open until the tunnel goes down.
    QJsonArray addresses = list(QStringLiteral("history"), QStringLiteral("addresses"));
    QCOMPARE(addresses.size(), 1);
    QJsonObject held = addresses.first().toObject();
    // isNull() is false for a missing key, so this also requires "end" to be present with an
    // explicit null.
    QVERIFY(held.value(QStringLiteral("end")).isNull());
    QVERIFY(held.value(QStringLiteral("held_seconds")).isNull());
    // Kept to find this same connection again in the CSV output below.
    const QString ip = held.value(QStringLiteral("ip")).toString();
    QVERIFY(!ip.isEmpty());
    QCOMPARE(held.value(QStringLiteral("line")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("东城联通04"));

    QCOMPARE(cli({QStringLiteral("disconnect")}).exitCode, 0);
    QCOMPARE(cli({QStringLiteral("connect")}).exitCode, 0); // a random line
    QCOMPARE(cli({QStringLiteral("disconnect")}).exitCode, 0);

    addresses = list(QStringLiteral("history"), QStringLiteral("addresses"));
    // History keeps one record per connection, so there are two even if the random choice fell on
    // the same line.
    QCOMPARE(addresses.size(), 2);
    for (const QJsonValue &value : addresses) {
        const QJsonObject record = value.toObject();
        QVERIFY(!record.value(QStringLiteral("end")).isNull());
        // The tunnel is taken down right after it comes up, so a hold of zero must be accepted.
        QVERIFY(record.value(QStringLiteral("held_seconds")).toDouble() >= 0);
        QVERIFY(!record.value(QStringLiteral("city")).toString().isEmpty());
    }
    // History runs oldest first, so index 1 is the second connection, the one whose line was
    // picked at random.
    const QString randomLine = addresses.at(1)
                                   .toObject()
                                   .value(QStringLiteral("line"))
                                   .toObject()
                                   .value(QStringLiteral("ip_num"))
                                   .toString();
    // The newest line first, each once.
    const QJsonArray recent = list(QStringLiteral("recent"), QStringLiteral("recent"));
    QVERIFY(recent.size() >= 1 && recent.size() <= 2);
    QCOMPARE(recent.first().toObject().value(QStringLiteral("ip_num")).toString(), randomLine);
    QCOMPARE(recent.last().toObject().value(QStringLiteral("ip_num")).toString(),
             QStringLiteral("127.16.0.5"));

    // --since: a time back from now keeps both; a date to come keeps none.
    QCOMPARE(cli({QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("1h")})
                 .objects()
                 .value(0)
                 .value(QStringLiteral("addresses"))
                 .toArray()
                 .size(),
             2);
    // Two days ahead rather than one: from the 10th this gives the 12th, still in the future if
    // midnight passes during the test.
    const QString tomorrow = QDate::currentDate().addDays(2).toString(Qt::ISODate);
    QCOMPARE(cli({QStringLiteral("history"), QStringLiteral("--since"), tomorrow})
                 .objects()
                 .value(0)
                 .value(QStringLiteral("addresses"))
                 .toArray()
                 .size(),
             0);

    // CSV for a spreadsheet: a header and one row per address.
    const CliRun csv = cli({QStringLiteral("history"), QStringLiteral("--csv")}, false);
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(csv.lines.size(), 3);
    QVERIFY(csv.lines.first().startsWith("start,end,held_seconds,ip,"));
    // Row 1 follows the header and is the oldest record, so it must carry the address held in the
    // first connection.
    QVERIFY(csv.lines.at(1).contains(ip.toLatin1()));

    const CliRun cleared = cli({QStringLiteral("history"), QStringLiteral("clear")});
    QCOMPARE(cleared.objects().value(0).value(QStringLiteral("cleared")).toInt(), 2);
    QCOMPARE(list(QStringLiteral("history"), QStringLiteral("addresses")).size(), 0);
    // The recent lines are cleared by a command of their own.
    QCOMPARE(cli({QStringLiteral("recent"), QStringLiteral("clear")}).exitCode, 0);
    QCOMPARE(list(QStringLiteral("recent"), QStringLiteral("recent")).size(), 0);
}

void tst_CliLineStores::damagedFavouritesAreSetAsideAndSaid()
{
    const QString path = m_dir->filePath(QStringLiteral("favourites.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text stops before the inner object, the array and the outer object are closed, so it
    // cannot be parsed as JSON.
    file.write("{\"version\":1,\"favourites\":[{\"ip_num\":\"127.16.0.5\"");
    // Closing flushes the bytes to disk before the other process reads the file.
    file.close();

    const CliRun run = cli({QStringLiteral("favourites")}, false);
    // Damage is reported on stderr but does not fail the command.
    QCOMPARE(run.exitCode, 0);
    // The pattern leaves the end of the name open; exactly one copy must exist, and the message
    // must give its full name.
    const QStringList aside =
        QDir(m_dir->path()).entryList({QStringLiteral("favourites.json.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(run.err.contains(aside.first().toUtf8()), run.err.constData());
    QVERIFY(run.lines.isEmpty());
    // The next run starts from an empty list and says nothing more.
    const CliRun next =
        cli({QStringLiteral("favourites"), QStringLiteral("add"), QStringLiteral("127.16.0.5")});
    QCOMPARE(next.exitCode, 0);
    // The damaged file was moved away by the previous run, so the warning appears once. Its new
    // name contains "damaged", which makes that word a usable marker.
    QVERIFY(!next.err.contains("damaged"));
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CliLineStores)
#include "tst_CliLineStores.moc"
