// The favourites, the recent lines and the address history in the data directory: kept across
// a restart, bounded, owner-only, shared by two programs without losing a change, and a
// damaged file set aside with its contents rather than overwritten.
#include "Platform/DataDirectory.h"
#include "Storage/AddressHistory.h"
#include "Storage/FavouriteLines.h"
#include "Storage/RecentLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

SavedLine line(int n, const QString &city = QStringLiteral("太原"))
{
    SavedLine l;
    l.ipNum = QStringLiteral("127.16.0.%1").arg(n);
    l.ip = l.ipNum;
    l.id = 1000 + n;
    l.name = QStringLiteral("%1电信%2").arg(city).arg(n, 2, 10, QLatin1Char('0'));
    l.province = QStringLiteral("山西");
    l.city = city;
    return l;
}

const QDateTime T0 = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

AddressRecord held(const QString &ip, int startSecond, int endSecond = -1, int lineNumber = 1)
{
    AddressRecord r;
    r.start = T0.addSecs(startSecond);
    if (endSecond >= 0)
        r.end = T0.addSecs(endSecond);
    r.ip = ip;
    r.province = QStringLiteral("山西");
    r.city = QStringLiteral("临汾");
    r.line = line(lineNumber);
    return r;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void putList(const QString &path, const QString &key, const QJsonArray &records)
{
    put(path, QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {key, records}}).toJson());
}

QStringList asideFiles(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

class tst_LineStores : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keptAcrossARestart();
    void favouritesAddRemoveAndBound();
    void recentLinesNewestFirstOnceEach();
    void historyOpensAndClosesRecords();
    void historyIsBoundedAndClearable();
    void historyAsCsv();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void twoProgramsKeepBothChanges();
    void watchingStoreSeesAnotherProgramsChange();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_LineStores::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    DataDirectory::setPath(m_dir->path());
}

void tst_LineStores::cleanup()
{
    m_dir.reset();
}

void tst_LineStores::keptAcrossARestart()
{
    {
        FavouriteLines favourites;
        RecentLines recent;
        AddressHistory history;
        QVERIFY(favourites.add(line(2)));
        QVERIFY(favourites.add(line(3, QStringLiteral("大同"))));
        QVERIFY(recent.use(line(4), T0));
        QVERIFY(history.begin(held(QStringLiteral("198.51.100.7"), 0)));
        QVERIFY(history.finish(QStringLiteral("198.51.100.7"), T0.addMSecs(61500)));
    }
    // A new program reads what the last one wrote.
    FavouriteLines favourites;
    RecentLines recent;
    AddressHistory history;
    QCOMPARE(favourites.lines(), (QList<SavedLine>{line(2), line(3, QStringLiteral("大同"))}));
    QVERIFY(favourites.contains(line(3).ipNum));
    QCOMPARE(recent.entries().size(), 1);
    QCOMPARE(recent.entries().first().line, line(4));
    QCOMPARE(recent.entries().first().usedAt, T0);
    const QList<AddressRecord> records = history.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().ip, QStringLiteral("198.51.100.7"));
    QCOMPARE(records.first().line, line(1));
    QCOMPARE(records.first().heldSeconds().value_or(-1), 61.5);
    QVERIFY(favourites.setAsidePath().isEmpty());

    // Only the owner may read what the client keeps.
    for (const QString &path : {favourites.path(), recent.path(), history.path()})
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, 0);
}

void tst_LineStores::favouritesAddRemoveAndBound()
{
    FavouriteLines favourites;
    QSignalSpy changed(&favourites, &RecordStore::changed);
    QVERIFY(favourites.add(line(2)));
    // The same line again keeps its place and takes the newer name.
    SavedLine renamed = line(2);
    renamed.name = QStringLiteral("太原电信新");
    QVERIFY(favourites.add(line(5)));
    QVERIFY(favourites.add(renamed));
    QCOMPARE(favourites.lines(), (QList<SavedLine>{renamed, line(5)}));
    QCOMPARE(changed.size(), 3);
    QVERIFY(favourites.add(renamed)); // nothing new: no change
    QCOMPARE(changed.size(), 3);

    bool removed = true;
    QVERIFY(favourites.remove(QStringLiteral("127.16.9.9"), &removed));
    QVERIFY(!removed);
    QVERIFY(favourites.remove(line(2).ipNum, &removed));
    QVERIFY(removed);
    QCOMPARE(favourites.lines(), QList<SavedLine>{line(5)});
    QVERIFY(!favourites.contains(line(2).ipNum));

    QString error;
    QVERIFY(!favourites.add(SavedLine(), &error));
    QVERIFY(!error.isEmpty());

    // A full list, as a long use would leave it.
    QJsonArray full;
    for (int n = 0; n < FavouriteLines::MaximumLines; ++n)
        full.append(line(10 + n).toJson());
    putList(favourites.path(), QStringLiteral("favourites"), full);
    favourites.reload();
    error.clear();
    QVERIFY(!favourites.add(line(9), &error));
    QVERIFY2(error.contains(QString::number(FavouriteLines::MaximumLines)), qPrintable(error));
    QCOMPARE(favourites.lines().size(), FavouriteLines::MaximumLines);
}

void tst_LineStores::recentLinesNewestFirstOnceEach()
{
    RecentLines recent;
    for (int n = 1; n <= RecentLines::MaximumLines + 5; ++n)
        QVERIFY(recent.use(line(n), T0.addSecs(n)));
    QVERIFY(recent.use(line(10), T0.addSecs(100))); // used again: to the front, once
    const QList<RecentLines::Entry> entries = recent.entries();
    QCOMPARE(entries.size(), RecentLines::MaximumLines);
    QCOMPARE(entries.first().line, line(10));
    QCOMPARE(entries.first().usedAt, T0.addSecs(100));
    QCOMPARE(entries.at(1).line, line(RecentLines::MaximumLines + 5));
    int tens = 0;
    for (const RecentLines::Entry &e : entries)
        tens += e.line == line(10) ? 1 : 0;
    QCOMPARE(tens, 1);
    // The oldest went.
    for (const RecentLines::Entry &e : entries)
        QVERIFY(e.line != line(1));
    QVERIFY(recent.clear());
    QVERIFY(RecentLines().entries().isEmpty());
}

void tst_LineStores::historyOpensAndClosesRecords()
{
    AddressHistory history;
    QVERIFY(!history.current());
    QVERIFY(history.begin(held(QStringLiteral("192.0.2.1"), 0)));
    QCOMPARE(history.current()->ip, QStringLiteral("192.0.2.1"));
    // Another address's end does not close the one held.
    QVERIFY(history.finish(QStringLiteral("192.0.2.99"), T0.addSecs(5)));
    QVERIFY(history.current());
    // A new address while one is open: the old one ends where the new one starts.
    QVERIFY(history.begin(held(QStringLiteral("192.0.2.2"), 30)));
    QVERIFY(history.finish(QStringLiteral("192.0.2.2"), T0.addSecs(95)));
    QVERIFY(!history.current());
    const QList<AddressRecord> records = history.records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).heldSeconds().value_or(-1), 30.0);
    QCOMPARE(records.at(1).heldSeconds().value_or(-1), 65.0);
    // An end before the start (a clock set back) holds for no time, never less.
    QVERIFY(history.begin(held(QStringLiteral("192.0.2.3"), 200)));
    QVERIFY(history.finish(QStringLiteral("192.0.2.3"), T0.addSecs(100)));
    QCOMPARE(history.records().last().heldSeconds().value_or(-1), 0.0);

    // since: the records still held at or after it.
    QCOMPARE(history.records(T0.addSecs(31)).size(), 2);
    QCOMPARE(history.records(T0.addSecs(96)).size(), 1);
}

void tst_LineStores::historyIsBoundedAndClearable()
{
    AddressHistory history;
    // A full history, as a long use would leave it; three more addresses push out the oldest.
    QJsonArray full;
    for (int n = 0; n < AddressHistory::MaximumRecords; ++n)
        full.append(held(QStringLiteral("203.0.113.%1").arg(n % 250), n * 10, n * 10 + 9).toJson());
    putList(history.path(), QStringLiteral("addresses"), full);
    history.reload();
    for (int n = AddressHistory::MaximumRecords; n < AddressHistory::MaximumRecords + 3; ++n)
        QVERIFY(history.begin(held(QStringLiteral("203.0.113.%1").arg(n % 250), n * 10)));
    const QList<AddressRecord> records = AddressHistory().records();
    QCOMPARE(records.size(), AddressHistory::MaximumRecords);
    QCOMPARE(records.first().start, T0.addSecs(30)); // the three oldest went
    QCOMPARE(records.last().start, T0.addSecs((AddressHistory::MaximumRecords + 2) * 10));
    QVERIFY(history.clear());
    QVERIFY(AddressHistory().records().isEmpty());
}

void tst_LineStores::historyAsCsv()
{
    AddressRecord odd = held(QStringLiteral("198.51.100.9"), 0, 12);
    odd.line.name = QStringLiteral("=HYPERLINK(\"x\"),\"线路\"");
    odd.city = QStringLiteral("临汾\n市");
    const AddressRecord open = held(QStringLiteral("198.51.100.10"), 20);
    // A header; quoted where it must be, a formula defused, a line break kept inside its
    // field; an address still held has no end and no time held.
    QCOMPARE(QString::fromUtf8(AddressHistory::toCsv({odd, open})),
             QStringLiteral("start,end,held_seconds,ip,province,city,line,line_address,"
                            "line_province,line_city\r\n"
                            "2026-03-01T09:00:00Z,2026-03-01T09:00:12Z,12.0,198.51.100.9,山西,"
                            "\"临汾\n市\",\"'=HYPERLINK(\"\"x\"\"),\"\"线路\"\"\",127.16.0.1,"
                            "山西,太原\r\n"
                            "2026-03-01T09:00:20Z,,,198.51.100.10,山西,临汾,太原电信01,"
                            "127.16.0.1,山西,太原\r\n"));
}

void tst_LineStores::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kept"); // favourites still read after the set-aside
    const QByteArray good =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                  {QStringLiteral("favourites"), QJsonArray{line(2).toJson()}}})
            .toJson();
    QTest::newRow("cut short") << good.left(good.size() / 2) << 0;
    QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9) << 0;
    QTest::newRow("a list, not an object") << QByteArray("[]") << 0;
    QTest::newRow("no list") << QByteArray(R"({"version":1,"favourites":{}})") << 0;
    QTest::newRow("another version") << QByteArray(R"({"version":7,"favourites":[]})") << 0;
    QTest::newRow("one unusable record among good ones")
        << QByteArray(R"({"version":1,"favourites":[{"ip_num":"127.16.0.2","name":"a"},)"
                      R"({"name":"no address"},{"ip_num":5},)"
                      R"({"ip_num":"127.16.0.3","name":"b"}]})")
        << 2;
}

void tst_LineStores::damagedFileIsSetAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kept);
    const QString path = m_dir->path() + QStringLiteral("/favourites.json");
    put(path, bytes);

    FavouriteLines favourites;
    QCOMPARE(favourites.lines().size(), kept);
    const QStringList aside = asideFiles(path);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(favourites.setAsidePath(), m_dir->path() + QLatin1Char('/') + aside.first());
    // Nothing of it is lost: the old bytes lie beside, for the owner alone.
    QCOMPARE(contents(favourites.setAsidePath()), bytes);
    QCOMPARE(QFileInfo(favourites.setAsidePath()).permissions() & 0x0077, 0);
    QVERIFY(favourites.readError().isEmpty());

    // The store goes on working, and tells only once.
    QSignalSpy setAside(&favourites, &RecordStore::fileSetAside);
    QVERIFY(favourites.add(line(9)));
    QCOMPARE(FavouriteLines().lines().size(), kept + 1);
    QCOMPARE(setAside.size(), 0);
    QCOMPARE(asideFiles(path).size(), 1);

    // Damaged again: a second copy beside the first, which stays.
    put(path, bytes);
    favourites.reload();
    QCOMPARE(setAside.size(), 1);
    QCOMPARE(asideFiles(path).size(), 2);
}

void tst_LineStores::twoProgramsKeepBothChanges()
{
    // Two stores stand for the window and a command line, each with its own reading.
    FavouriteLines window;
    FavouriteLines commandLine;
    QVERIFY(window.add(line(2)));
    QVERIFY(commandLine.add(line(3))); // its reading was older: line 2 stays all the same
    QVERIFY(window.add(line(4)));
    QCOMPARE(FavouriteLines().lines(), (QList<SavedLine>{line(2), line(3), line(4)}));
    QVERIFY(commandLine.remove(line(2).ipNum));
    window.reload();
    QCOMPARE(window.lines(), (QList<SavedLine>{line(3), line(4)}));

    AddressHistory first;
    AddressHistory second;
    QVERIFY(first.begin(held(QStringLiteral("192.0.2.1"), 0)));
    QVERIFY(second.finish(QStringLiteral("192.0.2.1"), T0.addSecs(40)));
    first.reload();
    QCOMPARE(first.records().size(), 1);
    QCOMPARE(first.records().first().heldSeconds().value_or(-1), 40.0);
}

void tst_LineStores::watchingStoreSeesAnotherProgramsChange()
{
    FavouriteLines window;
    window.setWatching(true);
    QSignalSpy changed(&window, &RecordStore::changed);
    FavouriteLines commandLine;
    QVERIFY(commandLine.add(line(7)));
    QVERIFY(changed.wait(5000));
    QVERIFY(window.contains(line(7).ipNum));
}

QTEST_GUILESS_MAIN(tst_LineStores)
#include "tst_LineStores.moc"
