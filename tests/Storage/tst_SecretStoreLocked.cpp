// The secret store against a real gnome-keyring whose login keyring is locked and whose unlock
// prompt (a real gcr-prompter dialog on an Xvfb display) nobody answers, as with-locked-keyring.sh
// sets it up. Such a keyring never answers: every call must still answer once, after the answer
// time-out, and a password login must complete although its password write failed. When someone
// finally types the password into the dialog, the late write lands without a second answer.
#include "Client/LoginClient.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Platform/UserNotice.h"
#include "Storage/AccountPassword.h"
#include "Storage/SecretStore.h"
#include "Storage/Settings.h"
#include "devservice/ReferenceService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Short enough for a quick test, long enough that the prompt is surely up when it ends.
constexpr std::chrono::milliseconds kLimit = 2s;
// Room for a slow machine beyond the limit before an answer counts as missing.
constexpr int kSlackMs = 20000;

const QString kService = QStringLiteral("OrvaneIP locked keyring test");
const QString kKey = QStringLiteral("kept");
const QString kSecret = QStringLiteral("a secret stored while unlocked");
const QString kUser = QStringLiteral("demo01");
const QString kPassword = QStringLiteral("demo123456");
const QString kPrompter = QStringLiteral("org.gnome.keyring.SystemPrompter");

QString keyringState()
{
    return qEnvironmentVariable("ORVANEIP_KEYRING_STATE");
}

// Every answer a call gave; shared with the callbacks so a late one is still counted.
struct Answers
{
    int count = 0;
    bool ok = true;
    std::optional<QString> secret;
    QString error;
    qint64 firstAfterMs = -1;
};

bool prompterIsUp()
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kPrompter).value();
}
} // namespace

class tst_SecretStoreLocked : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void seedEntries();
    void unansweredCallsAnswerOnceAfterTheLimit_data();
    void unansweredCallsAnswerOnceAfterTheLimit();
    void loginCompletesWhileThePasswordWriteHangs();
    // Last: it unlocks the keyring.
    void unlockAfterTheLimitStillStoresTheWrite();

private:
    void requireLocked();

    QTemporaryDir m_dataDir;
};

void tst_SecretStoreLocked::initTestCase()
{
    if (keyringState().isEmpty())
        QSKIP("runs under tests/support/with-locked-keyring.sh");
    QCOMPARE(SecretStore::backendFromEnvironment(), SecretStore::Backend::SecretService);
    QCOMPARE(SecretStore::answerTimeout(), 30s);
    SecretStore::setAnswerTimeout(kLimit);
    QVERIFY(m_dataDir.isValid());
    DataDirectory::setPath(m_dataDir.path());
}

void tst_SecretStoreLocked::requireLocked()
{
    if (keyringState() != QLatin1String("locked"))
        QSKIP("needs the locked keyring");
}

// Runs alone against the unlocked keyring, before it is locked: what the later reads find.
void tst_SecretStoreLocked::seedEntries()
{
    if (keyringState() != QLatin1String("unlocked"))
        QSKIP("stores the entries while the keyring is unlocked");
    const SecretStore store(kService);
    auto answers = std::make_shared<Answers>();
    store.write(kKey, kSecret, [answers](bool ok, const QString &error) {
        ++answers->count;
        answers->ok = ok;
        answers->error = error;
    });
    AccountPassword::write(kPassword, [answers](bool ok) {
        ++answers->count;
        answers->ok = answers->ok && ok;
    });
    QTRY_COMPARE_WITH_TIMEOUT(answers->count, 2, kSlackMs);
    QVERIFY2(answers->ok, qPrintable(answers->error));

    store.read(kKey, [answers](const std::optional<QString> &secret, const QString &error) {
        ++answers->count;
        answers->secret = secret;
        answers->error = error;
    });
    QTRY_COMPARE_WITH_TIMEOUT(answers->count, 3, kSlackMs);
    QCOMPARE(answers->secret, std::optional<QString>(kSecret));
}

void tst_SecretStoreLocked::unansweredCallsAnswerOnceAfterTheLimit_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("write of a new entry") << QStringLiteral("write-new");
    QTest::newRow("write over a stored entry") << QStringLiteral("write-over");
    QTest::newRow("read of a stored entry") << QStringLiteral("read");
    QTest::newRow("read of the account password") << QStringLiteral("password");
}

void tst_SecretStoreLocked::unansweredCallsAnswerOnceAfterTheLimit()
{
    requireLocked();
    QFETCH(QString, call);

    const SecretStore store(kService);
    auto answers = std::make_shared<Answers>();
    QElapsedTimer clock;
    clock.start();
    const auto done = [answers, clock](bool ok, const std::optional<QString> &secret,
                                       const QString &error) {
        if (++answers->count == 1) {
            answers->ok = ok;
            answers->secret = secret;
            answers->error = error;
            answers->firstAfterMs = clock.elapsed();
        }
    };
    const auto wrote = [done](bool ok, const QString &error) { done(ok, std::nullopt, error); };
    const auto read = [done](const std::optional<QString> &secret, const QString &error) {
        done(error.isEmpty(), secret, error);
    };

    if (call == QLatin1String("write-new"))
        store.write(QStringLiteral("never stored"), kSecret, wrote);
    else if (call == QLatin1String("write-over"))
        store.write(kKey, QStringLiteral("replacement"), wrote);
    else if (call == QLatin1String("read"))
        store.read(kKey, read);
    else
        AccountPassword::read([read](const QString &password, const QString &error) {
            read(password.isEmpty() ? std::nullopt : std::optional<QString>(password), error);
        });

    QTRY_COMPARE_WITH_TIMEOUT(answers->count, 1, int(kLimit.count()) + kSlackMs);
    // The keyring really sits on its unlock prompt: the prompter is on the bus, waiting.
    QVERIFY(prompterIsUp());
    QVERIFY2(!answers->ok, qPrintable(answers->error));
    QCOMPARE(answers->secret, std::nullopt);
    QVERIFY2(answers->error.contains(QLatin1String("did not answer within 2 s")),
             qPrintable(answers->error));
    QVERIFY(!answers->error.contains(kSecret));
    // Timers of this length may fire up to 5 % early; far earlier would be a different failure.
    QVERIFY2(answers->firstAfterMs >= kLimit.count() * 9 / 10,
             qPrintable(QString::number(answers->firstAfterMs)));

    // Nothing more arrives, neither a second time-out nor the job's own late answer.
    QTest::qWait(int(kLimit.count()) + 1000);
    QCOMPARE(answers->count, 1);
}

void tst_SecretStoreLocked::loginCompletesWhileThePasswordWriteHangs()
{
    requireLocked();
    const ServiceSettings settings =
        ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    ServiceSettings::install(settings);
    ReferenceService service(settings);
    QVERIFY(service.listen() != 0);
    ServiceAddressStore::helper().setServiceAddress(service.baseAddress());
    LoginSession::share().reset();

    QStringList notices;
    UserNotice::setPresenter([&notices](const QString &text) { notices << text; });

    auto completions = std::make_shared<int>(0);
    auto outcome = std::make_shared<AccountResult>();
    QElapsedTimer clock;
    clock.start();
    LoginClient::share().login(kUser, kPassword, [completions, outcome](const AccountResult &r) {
        ++*completions;
        *outcome = r;
    });
    QTRY_COMPARE_WITH_TIMEOUT(*completions, 1, int(kLimit.count()) + kSlackMs);
    const qint64 completedAfter = clock.elapsed();
    QVERIFY(prompterIsUp());
    // The login went on only once the password write had been given up.
    QVERIFY2(completedAfter >= kLimit.count() * 9 / 10,
             qPrintable(QString::number(completedAfter)));
    QVERIFY(LoginSession::share().isLoggedIn());
    QCOMPARE(Settings::text(Settings::UserName), kUser);
    // The failed password write is no failure of the login.
    QCOMPARE(outcome->outcome, AccountResult::Succeeded);
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join(QLatin1Char('\n'))));

    QTest::qWait(int(kLimit.count()) + 1000);
    QCOMPARE(*completions, 1);
    UserNotice::setPresenter({});
}

// Someone comes back and types the keyring password into the waiting dialog: the write that
// was reported as unanswered lands after all, and its callback is not called a second time.
void tst_SecretStoreLocked::unlockAfterTheLimitStillStoresTheWrite()
{
    requireLocked();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // with-locked-keyring.sh skips the whole run without it: here it is there.
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed");
    const QString keyringPassword = qEnvironmentVariable("ORVANEIP_KEYRING_PASSWORD");
    QVERIFY(!keyringPassword.isEmpty());

    const SecretStore store(kService);
    const QString key = QStringLiteral("stored after the unlock");
    const QString secret = QStringLiteral("written while locked");
    auto answers = std::make_shared<Answers>();
    store.write(key, secret, [answers](bool ok, const QString &error) {
        ++answers->count;
        answers->ok = ok;
        answers->error = error;
    });
    QTRY_COMPARE_WITH_TIMEOUT(answers->count, 1, int(kLimit.count()) + kSlackMs);
    QVERIFY(!answers->ok);

    // Typed into the dialog, which holds the keyboard; the password goes through standard
    // input, never on a command line.
    QProcess typist;
    typist.start(xdotool, {QStringLiteral("-")});
    QVERIFY(typist.waitForStarted());
    typist.write(QStringLiteral("type --delay 10 %1\nkey Return\n").arg(keyringPassword).toUtf8());
    typist.closeWriteChannel();
    QVERIFY(typist.waitForFinished(kSlackMs));
    QCOMPARE(typist.exitCode(), 0);

    // Unlocked now, the keyring answers reads at once; the late write is there.
    std::optional<QString> found;
    for (int attempt = 0; attempt < 10 && found != secret; ++attempt) {
        auto read = std::make_shared<Answers>();
        store.read(key, [read](const std::optional<QString> &value, const QString &error) {
            ++read->count;
            read->secret = value;
            read->error = error;
        });
        QTRY_COMPARE_WITH_TIMEOUT(read->count, 1, int(kLimit.count()) + kSlackMs);
        found = read->secret;
        if (found != secret)
            QTest::qWait(200);
    }
    QCOMPARE(found, std::optional<QString>(secret));
    QCOMPARE(answers->count, 1);
}

QTEST_GUILESS_MAIN(tst_SecretStoreLocked)
#include "tst_SecretStoreLocked.moc"
