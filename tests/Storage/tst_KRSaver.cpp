// The preferences store: file strings and user defaults as files in the data directory, read
// fresh on every call and surviving a new process; the session token and the installation id.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Platform/UserNotice.h"
#include "Storage/Encryption.h"
#include "Storage/KRSaver.h"
#include "Storage/PropertyListFile.h"
#include "Storage/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
// The child side of the cross-process tests: writes or reports the store of DIR.
int runChild(const QString &mode, const QString &dir)
{
    // The directory is chosen before the store is used, so the child works on the files of the
    // parent test and not on those of its own default place.
    DataDirectory::setPath(dir);
    const KRSaver &saver = KRSaver::share();
    // With a mode other than "write" nothing is set and the store is only reported. Such a run can
    // still leave something behind: asking for the UUID in an empty directory makes one that later
    // runs find again.
    if (mode == QLatin1String("write")) {
        saver.setUidWithUid(QStringLiteral("4711"));
        saver.setUserNameWithUsername(QStringLiteral("张三"));
        saver.setChosenIPNameWithName(QStringLiteral("广东 深圳 3"));
        saver.setAutoLoginWithAuto(true);
        saver.setIsAutoConnect(true);
        saver.setCircleTime(120);
    }
    // The values come back through the getters, after any writing, so the report of a "write" run
    // has the same form as that of a later "read" run and the two can be compared whole.
    const QJsonObject report{
        {QStringLiteral("uid"), saver.getUid()},
        {QStringLiteral("username"), saver.getUserName()},
        {QStringLiteral("ChoseIPName"), saver.getChosenIPName()},
        {QStringLiteral("isAutoLogin"), saver.isAutoLogin()},
        {QStringLiteral("ISAUTOCONNECT"), saver.isAutoConnect()},
        {QStringLiteral("CIRCELTIME"), saver.circleTime()},
        {QStringLiteral("uuid"), saver.getUUID()},
    };
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    // The parent parses the whole of standard output as one JSON document, so nothing else may be
    // printed there in child mode.
    out.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
    return 0;
}

// Starts this same executable with "--child", which main() hands to runChild() instead of running
// the tests. A child that does not start, takes longer than 30 seconds or returns non-zero gives
// an empty object, so a caller comparing two reports first has to check that one is not empty.
QJsonObject childReport(const QString &mode, const QString &dir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, dir});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

// Replaces whatever the file held, since opening with WriteOnly truncates it. The file is closed
// on return, so the bytes are there for the store to read in the caller's next statement.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The plist element is left open: a test appends its content and the closing tag, or leaves the
// end off to get a truncated file.
const QByteArray kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
} // namespace

// Runs each test on an empty data directory of its own. Qt Test calls initTestCase() once and
// init() before every test function and every data row, so tests may leave values behind and do
// not depend on their order.
class TestKRSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/")));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The old directory is already gone when m_dir is replaced, so the path has to be moved to
        // the new one before the store is touched again.
        DataDirectory::setPath(m_dir->path());
        // The store object outlives the change of directory. Flags set on it by one test, such as
        // the WeChat login in userNameFollowsTheLoginKind(), must not reach the next.
        KRSaver::share().resetFlags();
    }

    void freshInstallation()
    {
        const KRSaver &saver = KRSaver::share();
        // A string that was never written reads as empty and is not an error. The comparison does
        // not tell a null QString from an empty one.
        for (const char *key :
             {"uid", "username", "wechatname", "phone", "ChosedIP", "ChoseIPName", "isAutoLogin"})
            QCOMPARE(saver.getFileStringWithKeyWord(QLatin1String(key)), QString());
        QCOMPARE(saver.getUserName(), QString());
        QCOMPARE(saver.circleTime(), 10);
        QCOMPARE(saver.isAutoConnect(), false);
        QCOMPARE(saver.isAutoLogin(), false);
        QCOMPARE(saver.domainPerfix(), ServiceSettings::current().updateWebAddress);
        QCOMPARE(saver.isShowRight(), true);
        QCOMPARE(saver.isWeChatLogin(), false);
    }

    // Ten is the floor as well as the default: 5, 9 and -40 all read as 10, while 10 itself, 30
    // and 10000 come back unchanged. Text that is no number also reads as 10.
    void circleTime_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("5 reads as 10") << QVariant(5) << 10;
        QTest::newRow("9") << QVariant(9) << 10;
        QTest::newRow("10") << QVariant(10) << 10;
        QTest::newRow("30") << QVariant(30) << 30;
        QTest::newRow("10000") << QVariant(10000) << 10000;
        QTest::newRow("negative") << QVariant(-40) << 10;
        QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 10;
    }
    void circleTime()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, read);
        // Integers take the normal way through the setter. The text row cannot, because
        // setCircleTime() is given an int, so it is put straight under the key that circleTime()
        // reads.
        if (stored.typeId() == QMetaType::Int)
            KRSaver::share().setCircleTime(stored.toInt());
        else
            QVERIFY(UserDefaults::setValue(QStringLiteral("CIRCELTIME"), stored));
        QCOMPARE(KRSaver::share().circleTime(), read);
    }

    void fileStringIsOnePlistPerKey()
    {
        const KRSaver &saver = KRSaver::share();
        // Written twice so that the checks below also show the second value replacing the first,
        // in the same file.
        saver.setUidWithUid(QStringLiteral("17"));
        saver.setUidWithUid(QStringLiteral("18"));
        QCOMPARE(saver.getUid(), QStringLiteral("18"));

        // The file lies in the data directory, named "Documents" + key + ".plist".
        const QString path = m_dir->filePath(QStringLiteral("Documentsuid.plist"));
        QCOMPARE(KRSaver::fileStringPath(QStringLiteral("uid")), path);
        QVERIFY(QFile::exists(path));
        const auto dictionary = PropertyListFile(path).readDictionary();
        QVERIFY(dictionary);
        // Comparing the whole map also rules out further keys in the file.
        QCOMPARE(*dictionary, (QVariantMap{{QStringLiteral("uid"), QStringLiteral("18")}}));
        // The raw bytes are checked too: reading through PropertyListFile alone would not show
        // that the file is an ordinary XML property list.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        QVERIFY(xml.contains("<!DOCTYPE plist"));
        QVERIFY(xml.contains("<key>uid</key>"));
        QVERIFY(xml.contains("<string>18</string>"));
        // Only that one file: no temporary file left behind by the atomic write.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*uid*")}, QDir::Files),
                 QStringList{QStringLiteral("Documentsuid.plist")});
    }

    void fileStringWrittenByAnotherWriterIsSeenAtOnce()
    {
        // No cache: a file replaced behind the store's back reads as its new content.
        KRSaver::share().setPhoneWithPhone(QStringLiteral("13800000000"));
        writeFile(KRSaver::fileStringPath(QStringLiteral("phone")),
                  kPlistHead + "<dict><key>phone</key><string>13900000000</string></dict></plist>");
        QCOMPARE(KRSaver::share().getPhone(), QStringLiteral("13900000000"));
    }

    void unusableFileStrings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not xml") << QByteArray("uid=5");
        // The 5 can already be read before the text breaks off, yet a document without its end
        // must not yield a value.
        QTest::newRow("truncated") << kPlistHead + "<dict><key>uid</key><string>5";
        QTest::newRow("other key")
            << kPlistHead + "<dict><key>id</key><string>5</string></dict></plist>";
        // A value of another type is not converted: the integer 5 does not become the string "5".
        QTest::newRow("integer value")
            << kPlistHead + "<dict><key>uid</key><integer>5</integer></dict></plist>";
        QTest::newRow("array, not dictionary")
            << kPlistHead + "<array><string>5</string></array></plist>";
        QTest::newRow("empty file") << QByteArray();
    }
    void unusableFileStrings()
    {
        QFETCH(QByteArray, content);
        writeFile(KRSaver::fileStringPath(QStringLiteral("uid")), content);
        QCOMPARE(KRSaver::share().getUid(), QString());
    }

    void propertyListRoundTrip()
    {
        // Covers what XML could alter: markup characters and quotes need escaping, and a parser
        // turns a bare CR or CR LF into LF unless the CR is written as a character reference. The
        // byte array is given its length of 3 because its first byte is zero, where a plain
        // literal would end.
        const QVariantMap dictionary{
            {QStringLiteral("text"), QStringLiteral("a <b> & \"c\" 代理")},
            // Carriage returns (CR LF is the session token's line break) come back as written.
            {QStringLiteral("line\rbreaks"), QStringLiteral("ab\r\ncd\r\r\nef\r")},
            {QStringLiteral("only a carriage return"), QStringLiteral("\r")},
            {QStringLiteral("number"), qlonglong(42)},
            {QStringLiteral("real"), 2.5},
            {QStringLiteral("yes"), true},
            {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
            {QStringLiteral("list"), QVariantList{QStringLiteral("x"), qlonglong(1)}},
            {QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
        };
        const PropertyListFile file(m_dir->filePath(QStringLiteral("round.plist")));
        QVERIFY(file.writeDictionary(dictionary));
        // The optionals are compared as they are, so a failed read fails the test instead of being
        // dereferenced.
        QCOMPARE(file.readDictionary(), std::optional<QVariantMap>(dictionary));
        QVERIFY(
            !PropertyListFile(m_dir->filePath(QStringLiteral("missing.plist"))).readDictionary());
    }

    void keysStayInsideTheDataDirectory_data()
    {
        // The key becomes part of a file name, "Documents" + key + ".plist". Unchecked,
        // "/../escaped" would give "Documents/../escaped.plist", "a/b" would point into a
        // subdirectory "Documentsa", and an empty key would give "Documents.plist", a file
        // belonging to no key.
        QTest::addColumn<QString>("key");
        QTest::newRow("parent") << "/../escaped";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("empty") << "";
    }
    void keysStayInsideTheDataDirectory()
    {
        QFETCH(QString, key);
        QVERIFY(!KRSaver::share().setFileStringWithKeyWord(key, QStringLiteral("v")));
        QCOMPARE(KRSaver::share().getFileStringWithKeyWord(key), QString());
        // Directories are listed as well as files, so a refused key may not leave even an empty
        // folder.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void userNameFollowsTheLoginKind()
    {
        KRSaver &saver = KRSaver::share();
        saver.setUserNameWithUsername(QStringLiteral("alice"));
        // Both names are stored side by side, and the login flag alone decides which one
        // getUserName() returns.
        saver.setWeChatNameWithName(QStringLiteral("微信用户"));
        QCOMPARE(saver.getUserName(), QStringLiteral("alice"));
        saver.setIsWeChatLogin(true);
        QCOMPARE(saver.getUserName(), QStringLiteral("微信用户"));
        saver.setWeChatNameWithName(QString());
        QCOMPARE(saver.getUserName(), QString()); // never falls back to the other name
    }

    void autoLoginIsTheFileStringOne()
    {
        const KRSaver &saver = KRSaver::share();
        saver.setAutoLoginWithAuto(true);
        QCOMPARE(saver.getFileStringWithKeyWord(QStringLiteral("isAutoLogin")),
                 QStringLiteral("1"));
        QVERIFY(saver.isAutoLogin());
        // Switching off writes "0" and does not remove the string, unlike a fresh installation,
        // where it is empty; isAutoLogin() is false in both cases.
        saver.setAutoLoginWithAuto(false);
        QCOMPARE(saver.getFileStringWithKeyWord(QStringLiteral("isAutoLogin")),
                 QStringLiteral("0"));
        QVERIFY(!saver.isAutoLogin());
    }

    void storeSurvivesANewProcess()
    {
        const QJsonObject written = childReport(QStringLiteral("write"), m_dir->path());
        // Two failed children would both report an empty object and compare equal, so the first
        // report is checked here.
        QVERIFY(!written.isEmpty());
        const QJsonObject reread = childReport(QStringLiteral("read"), m_dir->path());
        // The first child has ended before the second starts, so the values can only have come
        // through the files. The comparison includes the UUID made during the first run.
        QCOMPARE(reread, written);
        QCOMPARE(reread.value("uid").toString(), QStringLiteral("4711"));
        QCOMPARE(reread.value("username").toString(), QStringLiteral("张三"));
        QCOMPARE(reread.value("ChoseIPName").toString(), QStringLiteral("广东 深圳 3"));
        QCOMPARE(reread.value("isAutoLogin").toBool(), true);
        QCOMPARE(reread.value("ISAUTOCONNECT").toBool(), true);
        QCOMPARE(reread.value("CIRCELTIME").toInt(), 120);

        // And this process reads what the child wrote.
        QCOMPARE(KRSaver::share().getUid(), QStringLiteral("4711"));
        QCOMPARE(KRSaver::share().circleTime(), 120);
    }

    void installationIdentifierIsMadeOnceAndKept()
    {
        // The directory is still empty, so this "read" run is the one that makes the identifier;
        // the next run has to find it.
        const QJsonObject first = childReport(QStringLiteral("read"), m_dir->path());
        const QString uuid = first.value("uuid").toString();
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(childReport(QStringLiteral("read"), m_dir->path()).value("uuid").toString(), uuid);

        // A second directory gets a different identifier, so it belongs to the data directory and
        // not to the machine or the program.
        QTemporaryDir other;
        const QString otherUuid =
            childReport(QStringLiteral("read"), other.path()).value("uuid").toString();
        QVERIFY(!otherUuid.isEmpty());
        QVERIFY(otherUuid != uuid);

        const QString mine = KRSaver::share().getUUID();
        QVERIFY(!mine.isEmpty());
        QCOMPARE(KRSaver::share().getUUID(), mine);
    }

    void aValueReadsBackAsWrittenAtOnce()
    {
        // Writes of the same length, quicker than the file system's clock ticks: each one
        // reads back as written, never the value before it.
        for (int i = 0; i < 200; ++i) {
            // "evn" and "odd" have three letters each, so neither the file's size nor a coarse
            // time stamp would give away that the content changed.
            const QString value = i % 2 ? QStringLiteral("odd") : QStringLiteral("evn");
            QVERIFY(UserDefaults::setValue(QStringLiteral("kept"), value));
            QCOMPARE(UserDefaults::value(QStringLiteral("kept")).toString(), value);
        }
    }

    void damagedPreferencesAreKeptAsideAndTheUserTold()
    {
        const QString path = UserDefaults::filePath();
        // Readable entries stand before a section header that is cut off and followed by control
        // bytes, so the file is damaged only in part.
        const QByteArray damaged("[General]\nUUID=kept-id\n[Gen\nCIRCELTIME=60\n\x01\x02");
        writeFile(path, damaged);
        QStringList notices;
        // The presenter holds a reference to the local list, which is why it is taken away again
        // at the end of the test.
        UserNotice::setPresenter([&notices](const QString &text) { notices << text; });

        // The store goes on with defaults and a new id, and the damaged file is not lost.
        QVERIFY(UserDefaults::setValue(QStringLiteral("CIRCELTIME"), 30));
        QCOMPARE(KRSaver::share().circleTime(), 30);
        QFile aside(path + QStringLiteral(".damaged"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(aside.fileName()), qPrintable(notices.first()));
        // Another read finds the newly written file in order, so the count of notices stays at
        // one.
        QCOMPARE(KRSaver::share().circleTime(), 30);
        QCOMPARE(notices.size(), 1);
        UserNotice::setPresenter(nullptr);
    }

    void removeAllDataForgetsTheAccount()
    {
        KRSaver &saver = KRSaver::share();
        saver.setUidWithUid(QStringLiteral("1"));
        saver.setUserNameWithUsername(QStringLiteral("bob"));
        saver.setCircleTime(60);
        saver.setIsAutoConnect(true);
        // Read before the removal, because the installation identifier is the one value expected
        // to outlast it; the 60 set above falls back to 10.
        const QString uuid = saver.getUUID();
        bool finished = false;
        bool ok = false;
        saver.removeAllData([&](bool result) {
            ok = result;
            finished = true;
        });
        // The result arrives through a callback, so the test keeps the event loop running until it
        // has come, for up to 10 seconds. The callback sets ok before finished, so ok is valid
        // once the wait ends.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(ok);
        QCOMPARE(saver.getUid(), QString());
        QCOMPARE(saver.getUserName(), QString());
        QCOMPARE(saver.circleTime(), 10);
        QCOMPARE(saver.isAutoConnect(), false);
        QCOMPARE(saver.getUUID(), uuid);
    }

private:
    // Owns the current test's directory; replacing the pointer in init() deletes the previous
    // directory with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Written out in place of Qt's usual test macro because the executable has two roles: with exactly
// "--child", a mode and a directory it is the helper process of childReport(), otherwise it runs
// the tests.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        // A child never reaches initTestCase(), so it installs the same settings here before using
        // the store.
        ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/")));
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    TestKRSaver test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KRSaver.moc"
