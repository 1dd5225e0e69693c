// The command line's login before a session command: the account given with --user and a
// password, or else the account stored by the last login or registration with its stored
// password. Runs the client in this process against the reference service, so the in-memory
// secret store holds the stored password.
#include "Network/KRDataSource.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/KRSaver.h"
#include "Storage/Saver.h"
#include "app/cli/CliApplication.h"
#include "devservice/ReferenceService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The rows share one service, one data directory and the process-wide objects that hold account
// and login. logins() therefore sets up that shared state again for each row before it calls
// run().
class tst_CliStoredLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logins_data();
    void logins();

private:
    int run(const QStringList &commandLine);

    QTemporaryDir m_dir;
    QString m_config;
    std::unique_ptr<ReferenceService> m_service;
};

void tst_CliStoredLogin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DataDirectory::setPath(m_dir.path());
    // The address is only a placeholder, since the real one is known after listen(). What matters
    // here are the generated keys, which the service and the client must have in common.
    const ServiceSettings probe = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    m_service = std::make_unique<ReferenceService>(probe);
    // Zero means that the service isn't listening. The base address is read only after this check.
    QVERIFY(m_service->listen() != 0);
    // The settings file names the service where it really listens, with the same keys.
    ServiceSettings settings = probe;
    settings.defaultServiceAddress = m_service->baseAddress();
    m_config = m_dir.filePath(QStringLiteral("orvaneip.ini"));
    // run() hands this file to the client with --config, while install() gives the same settings
    // to code that the test calls directly.
    QVERIFY(settings.save(m_config));
    ServiceSettings::install(settings);
    Saver::helper().setDomainPerfixString(m_service->baseAddress());
}

// Starts a fresh client and returns its exit code, taken from the first argument of finished(). If
// no signal arrives within 10 seconds, a non-negative result of start() is used instead, and
// otherwise -1, which no row expects.
int tst_CliStoredLogin::run(const QStringList &commandLine)
{
    CliApplication cli;
    QSignalSpy finished(&cli, &CliApplication::finished);
    const int immediate = cli.start(
        QStringList{QStringLiteral("--config"), m_config, QStringLiteral("--data-dir"),
                    m_dir.path(), QStringLiteral("--no-discover"), QStringLiteral("--json")} +
        commandLine);
    if (!finished.wait(10000))
        return immediate >= 0 ? immediate : -1;
    return finished.first().first().toInt();
}

// The expected codes fall into three groups: 0 for a login that worked, 1 for a password the
// service refuses, and 2 when the account or its password is missing.
void tst_CliStoredLogin::logins_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("envPassword"); // null: not set
    QTest::addColumn<int>("exitCode");

    QTest::newRow("stored account and password")
        << "demo01"
        << "demo123456" << QStringList{"account"} << QByteArray() << 0;
    QTest::newRow("stored account, password from the environment")
        << "demo01"
        << "" << QStringList{"account"} << QByteArray("demo123456") << 0;
    QTest::newRow("stored account without a password")
        << "demo01"
        << "" << QStringList{"account"} << QByteArray() << 2;
    QTest::newRow("stored password no longer valid")
        << "demo01"
        << "old-password" << QStringList{"account"} << QByteArray() << 1;
    QTest::newRow("no stored account") << ""
                                       << "" << QStringList{"orders"} << QByteArray() << 2;
    // The stored password belongs to demo01. Naming guest01 must not fall back to it, so the
    // command ends with 2 although a password is stored.
    QTest::newRow("another account needs its password")
        << "demo01"
        << "demo123456" << QStringList{"--user", "guest01", "account"} << QByteArray() << 2;
    QTest::newRow("another account with its password")
        << "demo01"
        << "demo123456" << QStringList{"--user", "guest01", "account"} << QByteArray("guest123456")
        << 0;
}

void tst_CliStoredLogin::logins()
{
    QFETCH(QString, storedName);
    QFETCH(QString, storedPassword);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, envPassword);
    QFETCH(int, exitCode);

    // The data source outlives a row, so a login from the row before has to be cleared or the
    // isLoggedIn() check could pass by accident.
    KRDataSource::share().reset();
    KRSaver &saver = KRSaver::share();
    saver.setUserNameWithUsername(storedName);
    bool stored = false;
    saver.setPasswordWithPassword(storedPassword, [&stored](bool) { stored = true; });
    // Saving the password finishes through a callback, and run() must not start before that. The
    // callback's own result is ignored; only completion counts here.
    QTRY_VERIFY_WITH_TIMEOUT(stored, 5000);
    // A null array means unset, which differs from a variable that is set but empty. Both cases
    // are handled because the environment is shared by all rows.
    if (envPassword.isNull())
        qunsetenv("ORVANEIP_PASSWORD");
    else
        qputenv("ORVANEIP_PASSWORD", envPassword);

    QCOMPARE(run(args), exitCode);
    // The client runs in this process, so its login shows up in the shared data source and must
    // agree with the exit code.
    QCOMPARE(KRDataSource::share().isLoggedIn(), exitCode == 0);
    // A failed comparison returns before this line, but the next row sets or unsets the variable
    // itself.
    qunsetenv("ORVANEIP_PASSWORD");
}

QTEST_GUILESS_MAIN(tst_CliStoredLogin)
#include "tst_CliStoredLogin.moc"
