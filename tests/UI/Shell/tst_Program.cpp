// The orvaneip program as a user starts it: the build number, and no start without settings.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts the built program as a child process and judges it from outside, by exit code, standard
// output and standard error. Runs expected to end by themselves go through run(), which turns a
// timeout or a crash into -1, so a test compares one number and then looks for a word in the
// message. The last test also keeps a first process alive while run() makes the second start.
// Apart from the version check, each test hands the program a temporary data directory and an
// environment with the offscreen platform, so neither the user's data nor a display is involved.
class ProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionPrintsTheBuildNumber();
    void refusesToStartWithoutSettings_data();
    void refusesToStartWithoutSettings();
    void screenshotsOnlyOfTheDemo();
    void aSecondStartRaisesTheFirst();

private:
    static int run(const QStringList &arguments, QString *out, QString *err,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
};

int ProgramTest::run(const QStringList &arguments, QString *out, QString *err,
                     const QProcessEnvironment &env)
{
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVANEIP_GUI), arguments);
    // False after 20 seconds, and also when the program could not be started at all. Both give -1
    // and leave *out and *err untouched. The second wait after kill() collects the ended process
    // before the QProcess is destroyed.
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    *out = QString::fromLocal8Bit(program.readAllStandardOutput());
    *err = QString::fromLocal8Bit(program.readAllStandardError());
    // The exit code means nothing after a crash, so that case becomes -1 as well, which cannot be
    // taken for the 0 or 2 the tests expect.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void ProgramTest::versionPrintsTheBuildNumber()
{
    QString out, err;
    QCOMPARE(run({QStringLiteral("--version")}, &out, &err), 0);
    QCOMPARE(out.trimmed(), QStringLiteral("orvaneip %1 (build %2)")
                                .arg(QStringLiteral(ORVANEIP_VERSION))
                                .arg(ORVANEIP_BUILD_NUMBER));
}

void ProgramTest::refusesToStartWithoutSettings_data()
{
    QTest::addColumn<bool>("givenFile");
    // Text the error message has to contain: the variable that could have named a file, or the
    // name of the file that was not found.
    QTest::addColumn<QString>("named");
    QTest::newRow("no file given") << false << QStringLiteral("ORVANEIP_CONFIG");
    QTest::newRow("missing file") << true << QStringLiteral("missing.ini");
}

void ProgramTest::screenshotsOnlyOfTheDemo()
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QString out, err;
    // The tour logs in with the demo account, which only the embedded service knows.
    QCOMPARE(run({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--screenshots"),
                  dir.filePath(QStringLiteral("shots"))},
                 &out, &err, env),
             2);
    QVERIFY2(err.contains(QLatin1String("--demo")), qPrintable(err));
    // The refusal has to come before any output: not even the target folder may have been created.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("shots"))));
}

void ProgramTest::refusesToStartWithoutSettings()
{
    QFETCH(bool, givenFile);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited value could name a working settings file, and the program would then start
    // instead of refusing.
    env.remove(QStringLiteral("ORVANEIP_CONFIG"));
    // A settings file installed on this machine would be found; look only in empty folders.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("config-dirs")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QStringList arguments{QStringLiteral("--data-dir"), dir.path()};
    // Nothing creates missing.ini in the fresh directory, so the path is well formed but leads to
    // no file. Without the option the program has no file named to it at all.
    if (givenFile)
        arguments << QStringLiteral("--config") << dir.filePath(QStringLiteral("missing.ini"));
    QString out, err;
    // Exit code 2: the settings are wrong; the message says what is missing.
    QCOMPARE(run(arguments, &out, &err, env), 2);
    QVERIFY2(err.contains(named), qPrintable(err));
}

void ProgramTest::aSecondStartRaisesTheFirst()
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A runtime directory is the user's alone, or Qt does not take it.
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both starts get this same directory, which is how the second can meet the first. Being
    // temporary, it also keeps a client already running on the machine out of the test.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    const QStringList arguments{QStringLiteral("--demo"), QStringLiteral("--data-dir"),
                                dir.filePath(QStringLiteral("data"))};
    // Declared after the directory and so destroyed before it: when a check fails and the test
    // returns early, the child is ended before its files are removed.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(ORVANEIP_GUI), arguments);
    QVERIFY(first.waitForStarted());
    // Up once its socket is in the runtime directory.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Sockets are listed only with the QDir::System filter; a plain file listing would
            // stay empty and the wait would run out.
            return !QDir(dir.filePath(QStringLiteral("runtime")))
                        .entryList({QStringLiteral("orvaneip-*.sock")}, QDir::System)
                        .isEmpty();
        },
        15000));

    QString out, err;
    // Also from the session's autostart: the running client shows itself, the start ends.
    QCOMPARE(run(arguments + QStringList{QStringLiteral("--minimized")}, &out, &err, env), 0);
    QVERIFY2(err.contains(QLatin1String("already running")), qPrintable(err));
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The second condition ends the wait early if the first program has gone. The
            // comparison after it then tells a raised window from an ended process.
            return first.readAllStandardError().contains("another start asked for the window") ||
                   first.state() != QProcess::Running;
        },
        5000));
    QCOMPARE(first.state(), QProcess::Running);

    // Asks the program to end first and kills it only if it is still there after 5 seconds.
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}

// No GUI application is needed here, as windows exist only in the child process.
QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_Program.moc"
