// orvaneip-cli --demo beside a real keyring: the demo's account password stays in the demo's
// process, so the account password that a normal start stored is still there afterwards.
#include "Storage/AccountPassword.h"
#include "Storage/SecretStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns the asynchronous read into a blocking one by running the event loop for up to 20 seconds
// until the callback has fired. An empty result can mean a missing secret, a failed read or no
// reply at all, so the caller must look at *answered to rule out the last.
std::optional<QString> readAccountPassword(bool *answered)
{
    std::optional<QString> result;
    *answered = false;
    SecretStore(QString::fromLatin1(AccountPassword::Service))
        .read(QStringLiteral("password"),
              [&](const std::optional<QString> &secret, const QString &) {
                  result = secret;
                  *answered = true;
              });
    (void)QTest::qWaitFor([answered] { return *answered; }, 20000);
    return result;
}

// Waits in the same way as the reader. stored starts as false, so a refused write and a timeout
// both return false.
bool writeAccountPassword(const QString &password)
{
    bool answered = false;
    bool stored = false;
    // Service name and key have to match those in readAccountPassword(), or the final check would
    // look at a different entry.
    SecretStore(QString::fromLatin1(AccountPassword::Service))
        .write(QStringLiteral("password"), password, [&](bool ok, const QString &) {
            stored = ok;
            answered = true;
        });
    (void)QTest::qWaitFor([&answered] { return answered; }, 20000);
    return stored;
}

} // namespace

class tst_CliDemoKeyring : public QObject
{
    Q_OBJECT

private slots:
    void demoLeavesTheStoredAccountPasswordAlone_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("stdinText");
        QTest::newRow("login") << QStringList{QStringLiteral("login")} << QByteArray();
        // This row feeds its password through standard input, ended by a newline; the login row
        // sends nothing.
        QTest::newRow("register") << QStringList{QStringLiteral("register"),
                                                 QStringLiteral("demouser07"),
                                                 QStringLiteral("--password-stdin")}
                                  << QByteArray("demo-password-07\n");
    }

    void demoLeavesTheStoredAccountPasswordAlone()
    {
        // The check needs a store that this process and the child process can both reach.
        if (SecretStore::backendFromEnvironment() != SecretStore::Backend::SecretService)
            QSKIP("needs a Secret Service (run through with-secret-service.sh)");
        QFETCH(QStringList, command);
        QFETCH(QByteArray, stdinText);
        // Stored before the child starts, so a demo that wrote to the keyring would replace this
        // value.
        QVERIFY(writeAccountPassword(QStringLiteral("the-real-password")));

        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As a user starts it: no store chosen, so a normal run would use this keyring.
        env.remove(QStringLiteral("ORVANEIP_SECRET_STORE"));
        // A password or settings file named in the surrounding environment would otherwise reach
        // the child and change what it does.
        env.remove(QStringLiteral("ORVANEIP_PASSWORD"));
        env.remove(QStringLiteral("ORVANEIP_CONFIG"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVANEIP_CLI),
                      QStringList{QStringLiteral("--demo"), QStringLiteral("--json"),
                                  QStringLiteral("--data-dir"), dataDir.path()} +
                          command);
        QVERIFY(process.waitForStarted(10000));
        process.write(stdinText);
        // Closing the channel gives the child an end of input, so the login row, which writes no
        // bytes, can't leave it waiting for a line.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        // An unchanged password proves something only if the demo command really ran to success.
        QCOMPARE(process.exitCode(), 0);

        bool answered = false;
        const std::optional<QString> stored = readAccountPassword(&answered);
        // Tested before the value, so a keyring that timed out isn't reported as a lost password.
        QVERIFY(answered);
        QCOMPARE(stored, std::optional<QString>(QStringLiteral("the-real-password")));
    }
};

QTEST_GUILESS_MAIN(tst_CliDemoKeyring)
#include "tst_CliDemoKeyring.moc"
