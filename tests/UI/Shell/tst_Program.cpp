// The orvaneip program as a user starts it: the build number, and no start without settings.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class ProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionPrintsTheBuildNumber();
    void refusesToStartWithoutSettings_data();
    void refusesToStartWithoutSettings();
    void screenshotsOnlyOfTheDemo();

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
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    *out = QString::fromLocal8Bit(program.readAllStandardOutput());
    *err = QString::fromLocal8Bit(program.readAllStandardError());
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
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("shots"))));
}

void ProgramTest::refusesToStartWithoutSettings()
{
    QFETCH(bool, givenFile);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ORVANEIP_CONFIG"));
    // A settings file installed on this machine would be found; look only in empty folders.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("config-dirs")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QStringList arguments{QStringLiteral("--data-dir"), dir.path()};
    if (givenFile)
        arguments << QStringLiteral("--config") << dir.filePath(QStringLiteral("missing.ini"));
    QString out, err;
    // Exit code 2: the settings are wrong; the message says what is missing.
    QCOMPARE(run(arguments, &out, &err, env), 2);
    QVERIFY2(err.contains(named), qPrintable(err));
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_Program.moc"
