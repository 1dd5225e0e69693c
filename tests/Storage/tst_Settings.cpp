// The settings store: the account's fields as one property-list file each and the rest in the
// preferences file, read fresh on every call, surviving a new process, and reading the files an
// earlier client wrote; the installation id.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/PreferencesFile.h"
#include "Storage/PropertyListFile.h"
#include "Storage/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
// The child side of the cross-process tests: writes or reports the store of DIR.
int runChild(const QString &mode, const QString &dir)
{
    // Has to come first: the Settings calls below read and write in this directory.
    DataDirectory::setPath(dir);
    // Only "write" stores anything. Any other mode, such as "read", goes straight to the report.
    if (mode == QLatin1String("write")) {
        // The values cover both places of storage, property-list files and the preferences file,
        // and text, switches and a number. Two names are Chinese, so encoding is tested across the
        // process border too.
        Settings::setValue(Settings::Uid, QStringLiteral("4711"));
        Settings::setValue(Settings::UserName, QStringLiteral("张三"));
        Settings::setValue(Settings::ChosenLineName, QStringLiteral("广东 深圳 3"));
        Settings::setValue(Settings::RememberPassword, true);
        Settings::setValue(Settings::AutoConnect, true);
        Settings::setValue(Settings::CycleSeconds, 120);
    }
    // Reads everything back through Settings, so even the writing child reports what the store
    // returns and not what it was given. The report's names are the stored key names. Asking for
    // the installation id makes one if the directory has none.
    const QJsonObject report{
        {QStringLiteral("uid"), Settings::text(Settings::Uid)},
        {QStringLiteral("username"), Settings::text(Settings::UserName)},
        {QStringLiteral("ChoseIPName"), Settings::text(Settings::ChosenLineName)},
        {QStringLiteral("isAutoLogin"), Settings::isOn(Settings::RememberPassword)},
        {QStringLiteral("ISAUTOCONNECT"), Settings::isOn(Settings::AutoConnect)},
        {QStringLiteral("CIRCELTIME"), Settings::number(Settings::CycleSeconds)},
        {QStringLiteral("uuid"), Settings::installationId()},
    };
    // The report is the child's entire standard output. The parent parses all of it as JSON, so
    // nothing else may be printed there.
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
    return 0;
}

// Runs this same executable as a child and returns its report. A child that does not finish in 30
// seconds, exits with an error or prints no valid JSON gives an empty object, so callers have to
// check for that.
QJsonObject childReport(const QString &mode, const QString &dir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, dir});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

// Replaces the whole file, bypassing the store. The file is closed on return, so its content is
// there for the next read. A failed QVERIFY in here leaves only this helper; the calling test is
// marked as failed but goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Leaves out the DOCTYPE line that the store itself writes, so the reader has to manage without
// it. The tests append the rest of the document, sometimes broken on purpose.
const QByteArray kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
} // namespace

// Each test gets an empty data directory from init() and checks the store from two sides: through
// Settings, and through the files themselves. Tests about a new process start this executable
// again with "--child", which main() sends to runChild().
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/")));
    }

    void init()
    {
        // The new directory is made before the old one is destroyed and deleted with its files, so
        // the two cannot share a path. The store must then be pointed at the new path, or it would
        // go on using a deleted one.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        DataDirectory::setPath(m_dir->path());
    }

    void freshInstallation()
    {
        // Walks the enum through its meta-object, so a key added later is covered without touching
        // this test. keys.key(i) names the failing key in the output.
        const QMetaEnum keys = QMetaEnum::fromType<Settings::Key>();
        for (int i = 0; i < keys.keyCount(); ++i) {
            const auto key = Settings::Key(keys.value(i));
            QVERIFY2(!Settings::contains(key), keys.key(i));
            QCOMPARE(Settings::value(key), Settings::defaultValue(key));
        }
        // The loop only compares the store with its own defaults and would accept any value there;
        // these lines pin some of them.
        QCOMPARE(Settings::number(Settings::CycleSeconds), 10);
        QCOMPARE(Settings::isOn(Settings::CloseToTray), true);
        QCOMPARE(Settings::text(Settings::RotationPool), QStringLiteral("any"));
        // Reading must not write: after all these reads the directory still holds no file.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    // The files of a client before this store: the same names, the same places, the same
    // spellings, read as they were written.
    void filesOfAnEarlierClientLoad()
    {
        // Writes one account field under its older name, "Documents" joined to the key without a
        // separator: "uid" becomes Documentsuid.plist in the data directory itself.
        const auto plist = [this](const char *key, const char *value) {
            writeFile(m_dir->filePath(QStringLiteral("Documents%1.plist").arg(key)),
                      kPlistHead + "<dict><key>" + key + "</key><string>" + value +
                          "</string></dict></plist>");
        };
        plist("uid", "4711");
        plist("username", "alice01");
        plist("wechatname", "微信用户");
        plist("phone", "13800138000");
        plist("ChosedIP", "127.0.0.12");
        plist("ChoseIPName", "大同");
        plist("isAutoLogin", "1");
        // Keys under [General] are addressed by their bare name, those of other sections as
        // section and key, for example "Desktop/StartMinimized". The values lie away from the
        // defaults where those are known from freshInstallation(), so a default cannot pass for a
        // value read.
        writeFile(m_dir->filePath(QStringLiteral("preferences.ini")),
                  "[General]\nISAUTOCONNECT=true\nCIRCELTIME=120\nuuid=1B4E28BA-2FA1-11D2-883F-"
                  "0016D3CCA427\nLeakProtection=off\nLeakProtectionAllowLan=false\nlanguage=en\n"
                  "\n[Connection]\nWanted=true\n\n[Desktop]\nCloseToTray=false\n"
                  "StartMinimized=true\n\n[Notifications]\nDropped=false\n\n[Rotation]\n"
                  "Pool=city:太原\nAvoidLast=3\nJitterSeconds=5000\n");

        QCOMPARE(Settings::text(Settings::Uid), QStringLiteral("4711"));
        QCOMPARE(Settings::text(Settings::UserName), QStringLiteral("alice01"));
        QCOMPARE(Settings::text(Settings::WeChatName), QStringLiteral("微信用户"));
        QCOMPARE(Settings::text(Settings::Phone), QStringLiteral("13800138000"));
        QCOMPARE(Settings::text(Settings::ChosenLineAddress), QStringLiteral("127.0.0.12"));
        QCOMPARE(Settings::text(Settings::ChosenLineName), QStringLiteral("大同"));
        QVERIFY(Settings::isOn(Settings::RememberPassword));
        QVERIFY(Settings::isOn(Settings::AutoConnect));
        QCOMPARE(Settings::number(Settings::CycleSeconds), 120);
        // An id found in the file is taken over letter for letter, capitals included, and not
        // replaced by a new one.
        QCOMPARE(Settings::installationId(),
                 QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
        QCOMPARE(Settings::text(Settings::LeakProtection), QStringLiteral("off"));
        QVERIFY(!Settings::isOn(Settings::LeakProtectionAllowLan));
        QCOMPARE(Settings::text(Settings::Language), QStringLiteral("en"));
        QVERIFY(Settings::isOn(Settings::ConnectionWanted));
        QVERIFY(!Settings::isOn(Settings::CloseToTray));
        QVERIFY(Settings::isOn(Settings::StartMinimized));
        QVERIFY(!Settings::isOn(Settings::NotifyDropped));
        QVERIFY(Settings::isOn(Settings::NotifyConnected)); // not in the file: the default
        QCOMPARE(Settings::text(Settings::RotationPool), QStringLiteral("city:太原"));
        QCOMPARE(Settings::number(Settings::RotationAvoidLast), 3);
        QCOMPARE(Settings::number(Settings::RotationJitterSeconds), 3600); // the upper bound

        // A change is written back under the same name, beside what the file held; a field's
        // file takes its own name then, without the "Documents" of before.
        QVERIFY(Settings::setValue(Settings::CycleSeconds, 60));
        QVERIFY(Settings::setValue(Settings::Phone, QStringLiteral("13900139000")));
        QVERIFY(Settings::setValue(Settings::RememberPassword, false));
        // Read past Settings, straight from the file's keys, to show what was stored.
        // StartMinimized was not changed and must survive the rewriting of the file.
        QCOMPARE(PreferencesFile::value(QStringLiteral("CIRCELTIME")).toInt(), 60);
        QCOMPARE(PreferencesFile::value(QStringLiteral("Desktop/StartMinimized")).toBool(), true);
        QCOMPARE(PropertyListFile(m_dir->filePath(QStringLiteral("phone.plist")))
                     .readDictionary()
                     ->value(QStringLiteral("phone"))
                     .toString(),
                 QStringLiteral("13900139000"));
        // This switch is stored as text: false is written as "0".
        QCOMPARE(PropertyListFile(m_dir->filePath(QStringLiteral("isAutoLogin.plist")))
                     .readDictionary()
                     ->value(QStringLiteral("isAutoLogin"))
                     .toString(),
                 QStringLiteral("0"));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Documentsphone.plist"))));
        // The others are still read where they were, and forgotten with the rest.
        QCOMPARE(Settings::text(Settings::Uid), QStringLiteral("4711"));
        // Removing has to delete the file with the older name as well. If it stayed, the next read
        // would fall back to it and bring "4711" back.
        QVERIFY(Settings::remove(Settings::Uid));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Documentsuid.plist"))));
        QCOMPARE(Settings::text(Settings::Uid), QString());
        // A damaged file of the new name is not replaced by the older value beside it.
        writeFile(m_dir->filePath(QStringLiteral("username.plist")), QByteArray("username=x"));
        // Documentsusername.plist still holds "alice01" at this point, yet the result is empty:
        // the older file counts only while there is no file of the new name.
        QCOMPARE(Settings::text(Settings::UserName), QString());
    }

    void circleTime_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("read");
        // The cycle time has a lower bound of 10: 5, 9 and -40 all read as 10, while 10, 30 and
        // 10000 come back unchanged. Text that is no number also gives 10.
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
        // setValue() reports success even for 5, -40 and "soon". What counts is the number a
        // reader gets afterwards.
        QVERIFY(Settings::setValue(Settings::CycleSeconds, stored));
        QCOMPARE(Settings::number(Settings::CycleSeconds), read);
    }

    void accountFieldsAreOnePlistEach()
    {
        Settings::setValue(Settings::Uid, QStringLiteral("17"));
        // The second write replaces the first; the dictionary check below finds "18" as the only
        // entry.
        Settings::setValue(Settings::Uid, QStringLiteral("18"));
        QCOMPARE(Settings::text(Settings::Uid), QStringLiteral("18"));

        // The file lies in the data directory, named key + ".plist".
        const QString path = m_dir->filePath(QStringLiteral("uid.plist"));
        QCOMPARE(Settings::propertyListPath(Settings::Uid), path);
        // Only the account's fields have a file of their own. A key kept in the preferences file
        // gives an empty path.
        QCOMPARE(Settings::propertyListPath(Settings::CycleSeconds), QString());
        QVERIFY(QFile::exists(path));
        const auto dictionary = PropertyListFile(path).readDictionary();
        QVERIFY(dictionary);
        QCOMPARE(*dictionary, (QVariantMap{{QStringLiteral("uid"), QStringLiteral("18")}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        // Looks at the raw text because the store's own reader would also accept a file without
        // the DOCTYPE. The value must be a string element although 18 looks like a number.
        QVERIFY(xml.contains("<!DOCTYPE plist"));
        QVERIFY(xml.contains("<key>uid</key>"));
        QVERIFY(xml.contains("<string>18</string>"));
        // Only that one file: no temporary file left behind by the atomic write.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*uid*")}, QDir::Files),
                 QStringList{QStringLiteral("uid.plist")});
    }

    void aFieldWrittenByAnotherWriterIsSeenAtOnce()
    {
        // No cache: a file replaced behind the store's back reads as its new content.
        Settings::setValue(Settings::Phone, QStringLiteral("13800000000"));
        // Overwrites the file past Settings, as another program would. The next read has to return
        // the new number without any call to reload.
        writeFile(Settings::propertyListPath(Settings::Phone),
                  kPlistHead + "<dict><key>phone</key><string>13900000000</string></dict></plist>");
        QCOMPARE(Settings::text(Settings::Phone), QStringLiteral("13900000000"));
    }

    void unusableFileStrings_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Each row is a file that exists but gives no usable uid: broken XML, a wrong key, a wrong
        // type or a wrong outer element.
        QTest::newRow("not xml") << QByteArray("uid=5");
        QTest::newRow("truncated") << kPlistHead + "<dict><key>uid</key><string>5";
        QTest::newRow("other key")
            << kPlistHead + "<dict><key>id</key><string>5</string></dict></plist>";
        // The type is strict: the number 5 is not converted to the text "5" but treated as no
        // value.
        QTest::newRow("integer value")
            << kPlistHead + "<dict><key>uid</key><integer>5</integer></dict></plist>";
        QTest::newRow("array, not dictionary")
            << kPlistHead + "<array><string>5</string></array></plist>";
        QTest::newRow("empty file") << QByteArray();
    }
    void unusableFileStrings()
    {
        QFETCH(QByteArray, content);
        writeFile(Settings::propertyListPath(Settings::Uid), content);
        QCOMPARE(Settings::text(Settings::Uid), QString());
        // contains() asks for a usable value, not for the presence of a file.
        QVERIFY(!Settings::contains(Settings::Uid));
    }

    void propertyListRoundTrip()
    {
        // One entry for each kind of value the format has to carry, nested ones included. XML
        // readers turn a bare CR or CR LF into LF, so carriage returns survive only if the writer
        // escapes them, in keys as well as in values. The byte array is given its length 3 because
        // its first byte is zero and would otherwise end it.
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
        // Compares the optionals themselves, so a failed read shows as a mismatch instead of being
        // dereferenced.
        QCOMPARE(file.readDictionary(), std::optional<QVariantMap>(dictionary));
        // A missing file gives an empty optional, which a caller can tell from an empty
        // dictionary.
        QVERIFY(
            !PropertyListFile(m_dir->filePath(QStringLiteral("missing.plist"))).readDictionary());
    }

    void rememberPasswordIsTheTextOne_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        // Only the exact text "1" switches this on. "true", the spelling the preferences file uses
        // for its switches, reads as off.
        QTest::newRow("true is no 1") << QByteArray("true") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void rememberPasswordIsTheTextOne()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, on);
        writeFile(Settings::propertyListPath(Settings::RememberPassword),
                  kPlistHead + "<dict><key>isAutoLogin</key><string>" + stored +
                      "</string></dict></plist>");
        QCOMPARE(Settings::isOn(Settings::RememberPassword), on);
        // Writes the value just read back through the store, which settles the spelling: the rows
        // "true" and empty both end up as "0" in the file.
        QVERIFY(Settings::setValue(Settings::RememberPassword, on));
        QCOMPARE(PropertyListFile(Settings::propertyListPath(Settings::RememberPassword))
                     .readDictionary()
                     ->value(QStringLiteral("isAutoLogin")),
                 QVariant(on ? QStringLiteral("1") : QStringLiteral("0")));
    }

    void storeSurvivesANewProcess()
    {
        const QJsonObject written = childReport(QStringLiteral("write"), m_dir->path());
        // Needed before the comparison: two failed children would both report an empty object and
        // compare as equal.
        QVERIFY(!written.isEmpty());
        const QJsonObject reread = childReport(QStringLiteral("read"), m_dir->path());
        // Compares the full reports, so the installation id made by the first child must also be
        // the one the second child finds.
        QCOMPARE(reread, written);
        QCOMPARE(reread.value("uid").toString(), QStringLiteral("4711"));
        QCOMPARE(reread.value("username").toString(), QStringLiteral("张三"));
        QCOMPARE(reread.value("ChoseIPName").toString(), QStringLiteral("广东 深圳 3"));
        QCOMPARE(reread.value("isAutoLogin").toBool(), true);
        QCOMPARE(reread.value("ISAUTOCONNECT").toBool(), true);
        QCOMPARE(reread.value("CIRCELTIME").toInt(), 120);

        // And this process reads what the child wrote.
        QCOMPARE(Settings::text(Settings::Uid), QStringLiteral("4711"));
        QCOMPARE(Settings::number(Settings::CycleSeconds), 120);
    }

    void installationIdentifierIsMadeOnceAndKept()
    {
        // Even a child in "read" mode makes the id when there is none, and must save it: the next
        // child has to report the same one.
        const QJsonObject first = childReport(QStringLiteral("read"), m_dir->path());
        const QString uuid = first.value("uuid").toString();
        // fromString() gives a null id for text that is no UUID, an empty text from a failed child
        // included.
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(childReport(QStringLiteral("read"), m_dir->path()).value("uuid").toString(), uuid);

        // A second directory counts as another installation. Its id must differ, so the id cannot
        // be derived from the machine or the user alone.
        QTemporaryDir other;
        const QString otherUuid =
            childReport(QStringLiteral("read"), other.path()).value("uuid").toString();
        QVERIFY(!otherUuid.isEmpty());
        QVERIFY(otherUuid != uuid);

        // The same promise within one process: a second call returns the id of the first.
        const QString mine = Settings::installationId();
        QVERIFY(!mine.isEmpty());
        QCOMPARE(Settings::installationId(), mine);
    }

    void aValueReadsBackAsWrittenAtOnce()
    {
        // Writes of the same length, quicker than the file system's clock ticks: each one
        // reads back as written, never the value before it.
        for (int i = 0; i < 200; ++i) {
            // The two words alternate, starting with "evn" for 0, so every write changes the value
            // and a stale read would return the other word.
            const QString value = i % 2 ? QStringLiteral("odd") : QStringLiteral("evn");
            QVERIFY(Settings::setValue(Settings::RotationPool, value));
            QCOMPARE(Settings::text(Settings::RotationPool), value);
        }
    }

    void damagedPreferencesAreKeptAsideAndSignalled()
    {
        const QString path = PreferencesFile::filePath();
        // The section header "[Gen" is not closed and two control bytes follow. The content also
        // holds a cycle time of 60, so a store that used part of the damaged file would give
        // itself away.
        const QByteArray damaged("[General]\nUUID=kept-id\n[Gen\nCIRCELTIME=60\n\x01\x02");
        writeFile(path, damaged);
        // Must be listening before the first access below, because that access is what finds the
        // damage and sends the signal.
        QSignalSpy setAside(&Settings::instance(), &Settings::preferencesSetAside);

        // The store goes on with defaults and a new id, and the damaged file is not lost.
        QVERIFY(Settings::setValue(Settings::CycleSeconds, 30));
        // Reads 30, the value just written; 60 would come from the damaged file and 10 would be
        // the default.
        QCOMPARE(Settings::number(Settings::CycleSeconds), 30);
        QFile aside(path + QStringLiteral(".damaged"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, control bytes included, so that nothing the user had
        // is lost.
        QCOMPARE(aside.readAll(), damaged);
        QCOMPARE(setAside.size(), 1);
        // The signal carries the path of the preferences file first, then the path where the
        // damaged content now lies.
        QCOMPARE(setAside.first(), (QVariantList{path, aside.fileName()}));
        QCOMPARE(Settings::number(Settings::CycleSeconds), 30);
        // Still one signal after another read: the damage is reported once, not on each access.
        QCOMPARE(setAside.size(), 1);
    }

private:
    // Held by pointer so that init() can exchange it for a new directory before each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Written out instead of using a Qt Test macro, because the child's arguments have to be handled
// before QTest::qExec() sees them; it would reject "--child" as an unknown option.
int main(int argc, char **argv)
{
    // Needed in both roles: childReport() asks it for the path of the executable to start.
    QCoreApplication app(argc, argv);
    // Four arguments: the program, "--child", the mode and the directory, in the order
    // childReport() passes them.
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        // A child never runs initTestCase(), so it has to install the service settings itself,
        // with the same address as the parent.
        ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/")));
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    tst_Settings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Settings.moc"
