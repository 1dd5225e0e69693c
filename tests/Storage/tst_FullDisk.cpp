// Every file the client stores, written on a disk that is full: the write reports failure and
// the old file stays whole; with room again the same writes succeed, readable by the owner
// only. The disk is a 1 MiB tmpfs that tests/support/with-full-disk.sh mounts for this run.
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Platform/DataDirectory.h"
#include "Platform/SafeFile.h"
#include "Platform/ServiceSettings.h"
#include "Storage/AddressHistory.h"
#include "Storage/FavouriteLines.h"
#include "Storage/PreferencesFile.h"
#include "Storage/PropertyListFile.h"
#include "Storage/Settings.h"
#include "VPN/VpnProfileStore.h"
#include "app/cli/CliApplication.h"
#include "devservice/ReferenceService.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {
// Returns -1 when the file can't be examined, which no expected mode equals, so a missing file
// fails the check.
int modeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                     : -1;
}
} // namespace

// The tests run the real client code in this process against a local reference service, with the
// data directory on a tiny disk that a filler file can use up. Qt Test runs the slots in the order
// declared, and they share the disk, the service and the process-wide settings and session. A slot
// that fills the disk first stores the old values, and frees the space at its end because the next
// slot has to write again. The last slot also checks the files left by those before it.
class tst_FullDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginOnAFullDiskKeepsTheStoredAccount();
    void everyWriterKeepsTheOldFile();
    void withRoomAgainFilesAreTheOwnersOnly();

private:
    // Runs one command of the command line client within this process and returns its exit code,
    // or -1 if none arrives.
    int cli(const QStringList &commandLine, const QByteArray &password);
    // Fills the disk until not one more byte fits.
    void fill();
    void makeRoom() { QFile::remove(m_filler); }

    QString m_disk;
    QString m_data;
    QString m_filler;
    QTemporaryDir m_elsewhere; // the settings file, on the machine's own disk
    QString m_config;
    std::unique_ptr<ReferenceService> m_service;
};

void tst_FullDisk::initTestCase()
{
    m_disk = qEnvironmentVariable("ORVANEIP_FULL_DISK");
    // QSKIP in initTestCase skips every test of the class, so without the small disk nothing is
    // filled.
    if (m_disk.isEmpty())
        QSKIP("run through tests/support/with-full-disk.sh");
    m_data = m_disk + QStringLiteral("/data");
    m_filler = m_disk + QStringLiteral("/filler");
    DataDirectory::setPath(m_data);
    // The address here is a placeholder. The service needs settings before it can start, and its
    // real address is known only once it listens, so a copy with that address is what gets saved
    // and installed. The keys stay the same on both sides.
    const ServiceSettings probe = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    m_service = std::make_unique<ReferenceService>(probe);
    QVERIFY(m_service->listen() != 0);
    ServiceSettings settings = probe;
    settings.defaultServiceAddress = m_service->baseAddress();
    // Kept off the small disk, so that the client can read its settings however full that disk is.
    m_config = m_elsewhere.filePath(QStringLiteral("orvaneip.ini"));
    QVERIFY(settings.save(m_config));
    ServiceSettings::install(settings);
    ServiceAddressStore::helper().setServiceAddress(m_service->baseAddress());
}

int tst_FullDisk::cli(const QStringList &commandLine, const QByteArray &password)
{
    // The password goes in through the environment and not through the arguments, and is unset
    // once start() returns, so that it doesn't carry over to the next run.
    qputenv("ORVANEIP_PASSWORD", password);
    CliApplication app;
    // Attached before start(), so that no signal is missed.
    QSignalSpy finished(&app, &CliApplication::finished);
    const int immediate =
        app.start(QStringList{QStringLiteral("--config"), m_config, QStringLiteral("--data-dir"),
                              m_data, QStringLiteral("--no-discover"), QStringLiteral("--json")} +
                  commandLine);
    qunsetenv("ORVANEIP_PASSWORD");
    // If no signal arrives within 10 seconds, a code of 0 or more that start() returned itself is
    // used. -1 means that there was neither.
    if (!finished.wait(10000))
        return immediate >= 0 ? immediate : -1;
    return finished.first().first().toInt();
}

void tst_FullDisk::fill()
{
    QFile filler(m_filler);
    // Unbuffered, so that write() reports the full disk itself; with a buffer the failure would
    // appear only at a later flush.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Stops at the first block that doesn't fit whole. The limit of 1024 blocks is 4 MiB, four
    // times the size of the disk, so the loop also ends on a disk that is larger than expected.
    for (int i = 0; i < 1024 && filler.write(block) == block.size(); ++i) {
    }
    // The last page may take a few bytes more.
    for (int i = 0; i < 4096 && filler.write("x", 1) == 1; ++i) {
    }
    // Proves that the disk is full. Had the loops ended at their limits instead, this byte would
    // still fit and the check would fail.
    QCOMPARE(filler.write("x", 1), qint64(-1));
}

void tst_FullDisk::loginOnAFullDiskKeepsTheStoredAccount()
{
    // The first login runs while there is room, and its user name and id are the stored account
    // that the second attempt must not damage.
    QCOMPARE(cli({QStringLiteral("--user"), QStringLiteral("demo01"), QStringLiteral("account")},
                 "demo123456"),
             0);
    const QString uid = Settings::text(Settings::Uid);
    QVERIFY(!uid.isEmpty());
    QCOMPARE(LoginSession::share().accountName(), QStringLiteral("demo01"));

    fill();
    // Starts the second login from a reset session, so that isLoggedIn() below speaks for that
    // attempt and not for the first account.
    LoginSession::share().reset();
    const int code =
        cli({QStringLiteral("--user"), QStringLiteral("guest01"), QStringLiteral("account")},
            "guest123456");
    // The exchange succeeded, but the login is not kept: a file's failure (exit 2), not a
    // refusal nor a failed exchange.
    QCOMPARE(code, 2);
    QVERIFY(!LoginSession::share().isLoggedIn());
    // Not emptied, not half-replaced: the account stored before.
    QCOMPARE(LoginSession::share().accountName(), QStringLiteral("demo01"));
    QCOMPARE(Settings::text(Settings::Uid), uid);
    // Opening a file with truncation on a full disk would empty it before the write fails. The
    // size check looks for that on the disk itself, apart from the values read above.
    for (const Settings::Key key : {Settings::Uid, Settings::UserName})
        QVERIFY2(QFileInfo(Settings::propertyListPath(key)).size() > 0,
                 qPrintable(Settings::storedName(key)));
    makeRoom();
}

void tst_FullDisk::everyWriterKeepsTheOldFile()
{
    // Everything up to fill() stores an old version through each writer while there is room. Every
    // refused write below is then compared with it.
    const QString plist = m_data + QStringLiteral("/kept.plist");
    QVERIFY(
        PropertyListFile(plist).writeDictionary({{QStringLiteral("k"), QStringLiteral("old")}}));
    QVERIFY(PreferencesFile::setValue(QStringLiteral("kept"), QStringLiteral("old")));
    const VpnProfileStore profile;
    VpnConfiguration configuration;
    configuration.localizedDescription = QStringLiteral("old");
    QString error;
    QVERIFY(profile.write(configuration, &error));
    const QString settingsFile = m_data + QStringLiteral("/orvaneip.ini");
    QVERIFY(ServiceSettings::current().save(settingsFile));
    const QString big = m_data + QStringLiteral("/big");
    QVERIFY(SafeFile::write(big, QByteArray(64 * 1024, 'o')));
    SavedLine line;
    line.ipNum = QStringLiteral("127.16.0.2");
    FavouriteLines favourites;
    QVERIFY(favourites.add(line));

    fill();
    // The new text is longer than the old one, so it couldn't fit into the space that the old file
    // already holds.
    QVERIFY(!PropertyListFile(plist).writeDictionary(
        {{QStringLiteral("k"), QStringLiteral("new, and longer than before")}}, &error));
    QVERIFY2(error.contains(plist), qPrintable(error));
    // Read through a new object, so the answer comes from the file and not from the object whose
    // write failed.
    QCOMPARE(PropertyListFile(plist).readDictionary()->value(QStringLiteral("k")).toString(),
             QStringLiteral("old"));

    QVERIFY(!PreferencesFile::setValue(QStringLiteral("kept"), QStringLiteral("new")));
    // A key that was never stored is refused like an existing one, since both mean writing the
    // preferences file again.
    QVERIFY(!PreferencesFile::setValue(QStringLiteral("other"), QStringLiteral("new")));
    QCOMPARE(PreferencesFile::value(QStringLiteral("kept")).toString(), QStringLiteral("old"));

    configuration.localizedDescription = QStringLiteral("new");
    error.clear();
    QVERIFY(!profile.write(configuration, &error));
    // Only the start of the message is fixed; what follows it may vary.
    QVERIFY2(error.startsWith(QStringLiteral("cannot write the VPN preferences")),
             qPrintable(error));
    QCOMPARE(profile.read(&error)->localizedDescription, QStringLiteral("old"));

    // Works on a copy, so the settings installed for this process stay as they are.
    ServiceSettings changed = ServiceSettings::current();
    changed.updateWebAddress = QStringLiteral("http://127.0.0.1:2/a-longer-address-than-before");
    QVERIFY(!changed.save(settingsFile, &error));
    // The old file must still load as a whole, which a file cut short in the middle would not.
    QVERIFY(ServiceSettings::load(settingsFile, &error).has_value());

    // The lists of lines and addresses: the change is refused, naming the file, and the list
    // on the disk is the one before.
    line.ipNum = QStringLiteral("127.16.0.3");
    error.clear();
    QVERIFY(!favourites.add(line, &error));
    QVERIFY2(error.contains(favourites.path()), qPrintable(error));
    // A new object reads the list from the disk, while the next line asks the object whose add()
    // failed. Both must still have one line, so the refused one may not stay in memory either.
    QCOMPARE(FavouriteLines().lines().size(), 1);
    QCOMPARE(favourites.lines().size(), 1);

    // Larger than any page left: the write itself fails, not only the sync.
    QVERIFY(!SafeFile::write(big, QByteArray(128 * 1024, 'n'), &error));
    QFile bigFile(big);
    QVERIFY(bigFile.open(QIODevice::ReadOnly));
    QCOMPARE(bigFile.readAll(), QByteArray(64 * 1024, 'o'));
    bigFile.close();
    // Nothing half-written is left beside the files.
    for (const QString &name : QDir(m_data).entryList(QDir::Files))
        QVERIFY2(!name.contains(QLatin1String(".XXXXXX")) && !name.endsWith(QLatin1String(".new")),
                 qPrintable(name));
    makeRoom();
}

void tst_FullDisk::withRoomAgainFilesAreTheOwnersOnly()
{
    // The same key and value that were refused on the full disk, so the earlier failure has left
    // nothing behind that blocks a later write.
    QVERIFY(PreferencesFile::setValue(QStringLiteral("kept"), QStringLiteral("new")));
    QCOMPARE(PreferencesFile::value(QStringLiteral("kept")).toString(), QStringLiteral("new"));
    QVERIFY(Settings::setValue(Settings::Phone, QStringLiteral("13800000000")));
    AddressRecord held;
    held.start = QDateTime::currentDateTimeUtc();
    held.line.ipNum = QStringLiteral("127.16.0.2");
    // Creates the address history, which no earlier slot wrote, so that its mode is covered by the
    // loop below.
    QVERIFY(AddressHistory().begin(held));
    // The directory needs the execute bit for its owner to reach the files in it, hence 0700 here
    // and 0600 for the files.
    QCOMPARE(modeOf(m_data), 0700);
    const QDir data(m_data);
    const QStringList files = data.entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("preferences.ini")));
    QVERIFY(files.contains(QStringLiteral("vpn-profile.json")));
    QVERIFY(files.contains(QStringLiteral("address-history.json")));
    // Takes in the files of the earlier slots too, such as the property list, the settings copy
    // and the 64 KiB file, so a new writer is covered as soon as a slot uses it.
    for (const QString &name : files)
        QVERIFY2(modeOf(data.filePath(name)) == 0600, qPrintable(name));
}

QTEST_GUILESS_MAIN(tst_FullDisk)
#include "tst_FullDisk.moc"
