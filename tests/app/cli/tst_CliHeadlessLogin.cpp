// Logins over SSH without a desktop: no Secret Service on the bus (none at all), a login that
// lasts through later commands in a private file under XDG_RUNTIME_DIR, a logout that always
// ends it, and a login that says so when it cannot be kept. The reference service runs in
// this process on loopback.
#include "CliProcess.h"
#include "Platform/ServiceSettings.h"
#include "devservice/ReferenceService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_CliHeadlessLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginLastsUntilLogout();
    void loginThatCannotBeKept_data();
    void loginThatCannotBeKept();
    void passwordForOneCommand();

private:
    CliRun cli(const QStringList &args, const QByteArray &stdinText = QByteArray()) const
    {
        return m_process.run(
            QStringList{QStringLiteral("--config"), m_config, QStringLiteral("--data-dir"),
                        m_dir.filePath(QStringLiteral("data")), QStringLiteral("--no-discover")} +
                args,
            stdinText);
    }
    QStringList sessionFiles() const
    {
        return QDir(m_runtime.filePath(QStringLiteral("OrvaneIP"))).entryList(QDir::Files);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QString m_config;
    std::unique_ptr<ReferenceService> m_service;
    CliProcess m_process;
};

void tst_CliHeadlessLogin::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
    const ServiceSettings probe = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    m_service = std::make_unique<ReferenceService>(probe);
    QVERIFY(m_service->listen() != 0);
    ServiceSettings settings = probe;
    settings.defaultServiceAddress = m_service->baseAddress();
    m_config = m_dir.filePath(QStringLiteral("orvaneip.ini"));
    QVERIFY(settings.save(m_config));

    // An SSH session: the real secret store, but no session bus and no display.
    QProcessEnvironment &env = m_process.environment;
    env.remove(QStringLiteral("ORVANEIP_SECRET_STORE"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
}

void tst_CliHeadlessLogin::loginLastsUntilLogout()
{
    const CliRun login = cli({QStringLiteral("--user"), QStringLiteral("demo01"),
                              QStringLiteral("--password-stdin"), QStringLiteral("login")},
                             "demo123456\n");
    QVERIFY2(login.exitCode == 0, login.err.constData());
    QVERIFY(login.out.startsWith("logged in as demo01"));
    // One file, only for this user, without the password.
    const QStringList files = sessionFiles();
    QCOMPARE(files.size(), 1);
    QFile kept(m_runtime.filePath(QStringLiteral("OrvaneIP/") + files.first()));
    QCOMPARE(kept.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(!kept.readAll().contains("demo123456"));
    const int sessions = m_service->accounts().sessionCount();

    // Later commands run with it; no password is asked for or read.
    for (int i = 0; i < 2; ++i) {
        const CliRun account = cli({QStringLiteral("account")});
        QVERIFY2(account.exitCode == 0, account.err.constData());
        QVERIFY(account.out.startsWith("account: demo01\n"));
    }
    QCOMPARE(m_service->accounts().sessionCount(), sessions); // no new login was made

    // Under cron (no XDG_RUNTIME_DIR) the login is out of sight, and the message says why.
    CliProcess cron = m_process;
    cron.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const CliRun fromCron =
        cron.run({QStringLiteral("--config"), m_config, QStringLiteral("--data-dir"),
                  m_dir.filePath(QStringLiteral("data")), QStringLiteral("--no-discover"),
                  QStringLiteral("account")});
    QCOMPARE(fromCron.exitCode, 2);
    QVERIFY2(fromCron.err.contains("XDG_RUNTIME_DIR is not set here") &&
                 fromCron.err.contains("cannot be found") &&
                 fromCron.err.contains("--password-stdin"),
             fromCron.err.constData());

    const CliRun logout = cli({QStringLiteral("logout")});
    QVERIFY2(logout.exitCode == 0, logout.err.constData());
    QCOMPARE(logout.out, QByteArray("logged out\n"));
    QVERIFY(sessionFiles().isEmpty());
    QCOMPARE(m_service->accounts().sessionCount(), sessions - 1);

    // Every command now needs a new login; logout still works.
    const CliRun after = cli({QStringLiteral("--json"), QStringLiteral("account")});
    QCOMPARE(after.exitCode, 2);
    QVERIFY(after.error()
                .value(QStringLiteral("message"))
                .toString()
                .startsWith(QStringLiteral("not logged in")));
    QCOMPARE(cli({QStringLiteral("logout")}).exitCode, 0);
}

void tst_CliHeadlessLogin::loginThatCannotBeKept_data()
{
    QTest::addColumn<QString>("runtime"); // "unset", or the mode of the runtime directory
    QTest::addColumn<QString>("why");
    QTest::newRow("no runtime directory") << "unset"
                                          << "XDG_RUNTIME_DIR is not set";
    QTest::newRow("runtime directory open to others") << "0755"
                                                      << "is not private";
}

void tst_CliHeadlessLogin::loginThatCannotBeKept()
{
    QFETCH(QString, runtime);
    QFETCH(QString, why);
    QTemporaryDir open;
    QVERIFY(open.isValid());
    CliProcess process = m_process;
    if (runtime == QLatin1String("unset")) {
        process.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    } else {
        QVERIFY(QFile::setPermissions(
            open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                             QFileDevice::ReadOther | QFileDevice::ExeOther));
        process.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), open.path());
    }
    const CliRun login =
        process.run({QStringLiteral("--config"), m_config, QStringLiteral("--data-dir"),
                     m_dir.filePath(QStringLiteral("data")), QStringLiteral("--no-discover"),
                     QStringLiteral("--user"), QStringLiteral("demo01"),
                     QStringLiteral("--password-stdin"), QStringLiteral("login")},
                    "demo123456\n");
    QCOMPARE(login.exitCode, 2);
    QVERIFY(login.out.isEmpty());
    QVERIFY2(login.err.contains("the login cannot be kept for later commands"),
             login.err.constData());
    QVERIFY2(QString::fromUtf8(login.err).contains(why), login.err.constData());
    QVERIFY(QDir(open.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void tst_CliHeadlessLogin::passwordForOneCommand()
{
    // A password given to one command logs in for that command only.
    const CliRun account = cli({QStringLiteral("--user"), QStringLiteral("demo01"),
                                QStringLiteral("--password-stdin"), QStringLiteral("account")},
                               "demo123456\n");
    QVERIFY2(account.exitCode == 0, account.err.constData());
    QVERIFY(sessionFiles().isEmpty());
    QCOMPARE(cli({QStringLiteral("account")}).exitCode, 2);

    // --password-stdin takes one line: what follows it is left for the next reader.
    CliProcess shell = m_process;
    const CliRun piped = shell.runProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" >/dev/null; cat"),
         QStringLiteral(ORVANEIP_CLI_PATH), QStringLiteral("--config"), m_config,
         QStringLiteral("--data-dir"), m_dir.filePath(QStringLiteral("data")),
         QStringLiteral("--no-discover"), QStringLiteral("--user"), QStringLiteral("demo01"),
         QStringLiteral("--password-stdin"), QStringLiteral("account")},
        "demo123456\nthe rest of the input\n", 60000);
    QCOMPARE(piped.out, QByteArray("the rest of the input\n"));
}

QTEST_GUILESS_MAIN(tst_CliHeadlessLogin)
#include "tst_CliHeadlessLogin.moc"
