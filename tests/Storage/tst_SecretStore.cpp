// The secret store and the VPN secret items, on the backend ORVANEIP_SECRET_STORE chooses:
// in memory, or on a real Secret Service (gnome-keyring) started by with-secret-service.sh.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/AccountPassword.h"
#include "Storage/SecretStore.h"
#include "Storage/Settings.h"
#include "Storage/VpnSecretStore.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using OptText = std::optional<QString>;
using OptBytes = std::optional<QByteArray>;
Q_DECLARE_METATYPE(OptText)

namespace {
// Milliseconds. The longest wait for a single answer, used by await() and by the tests that wait
// on a flag of their own.
constexpr int kWait = 15000;

// Runs one asynchronous store call to its answer; fails the test when none comes in time.
template <typename Result, typename Call> std::optional<Result> await(Call call)
{
    // An empty result means no answer yet. When Result is itself an optional there are two layers:
    // the outer one says whether an answer came, the inner one whether it held a value.
    std::optional<Result> result;
    call([&result](auto value) { result = std::move(value); });
    // 15000 / 10 gives 1500 rounds of 10 ms. qWait() runs the event loop, without which an answer
    // queued for this thread could not be delivered. The loop ends at the first answer.
    for (int i = 0; i < kWait / 10 && !result; ++i)
        QTest::qWait(10);
    return result;
}

// Reads one entry and waits for it. A missing answer comes back as the text "<no answer>", so it
// cannot pass for an absent entry, which is an empty optional. The error text is filled in only
// when an answer came.
OptText readSecret(const SecretStore &store, const QString &key, QString *error = nullptr)
{
    const auto answer = await<std::pair<OptText, QString>>([&](auto done) {
        // The callback takes a copy of done because it runs after this lambda has returned. The
        // pair carries both arguments through await(), which passes on a single value.
        store.read(key,
                   [done](const OptText &secret, const QString &e) { done(std::pair(secret, e)); });
    });
    if (!answer)
        return OptText(QStringLiteral("<no answer>"));
    if (error)
        *error = answer->second;
    return answer->first;
}

// Gives false both for a refused write and for no answer in time; the error text is dropped.
bool writeSecret(const SecretStore &store, const QString &key, const QString &secret)
{
    return await<bool>([&](auto done) {
               store.write(key, secret, [done](bool ok, const QString &) { done(ok); });
           })
        .value_or(false);
}

// Same scheme as writeSecret(): true needs an answer in time that reports success.
bool removeSecret(const SecretStore &store, const QString &key)
{
    return await<bool>([&](auto done) {
               store.remove(key, [done](bool ok, const QString &) { done(ok); });
           })
        .value_or(false);
}

// Takes the identifier before the secret, while storeSecret() takes the secret first. Both are
// QString, so swapping them compiles without a word.
bool storeVpnSecret(const VpnSecretStore &keychain, const QString &identifier,
                    const QString &secret)
{
    return await<bool>([&](auto done) { keychain.storeSecret(secret, identifier, done); })
        .value_or(false);
}

// value_or() acts on the outer optional alone: an answer without a reference stays an empty
// OptBytes, and only silence turns into "<no answer>".
OptBytes referenceOf(const VpnSecretStore &keychain, const QString &identifier)
{
    return await<OptBytes>([&](auto done) { keychain.findReference(identifier, done); })
        .value_or(QByteArray("<no answer>"));
}

// The way back from referenceOf(): reference in, secret out. An empty optional means the store
// answered that it has nothing for this reference.
OptText resolve(const VpnSecretStore &keychain, const QByteArray &reference)
{
    return await<OptText>([&](auto done) { keychain.secretForReference(reference, done); })
        .value_or(QStringLiteral("<no answer>"));
}

// The account password arrives as plain text, not as an optional, so an absent password and an
// empty one look alike here. The error argument is ignored.
QString accountPassword()
{
    return await<QString>([](auto done) {
               AccountPassword::read(
                   [done](const QString &password, const QString &) { done(password); });
           })
        .value_or(QStringLiteral("<no answer>"));
}

// done goes in directly, since this callback carries nothing but the success flag.
bool setAccountPassword(const QString &password)
{
    return await<bool>([&](auto done) { AccountPassword::write(password, done); }).value_or(false);
}

bool onSecretService()
{
    return SecretStore::backendFromEnvironment() == SecretStore::Backend::SecretService;
}
} // namespace

// The tests go through the blocking helpers above, except where the timing of the answer is itself
// the subject. The same checks run on either backend; only
// secretServiceKeepsTheItemsForOtherProcesses() needs the real one and skips otherwise.
class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/")));
        QVERIFY(m_dataDir.isValid());
        // A directory of its own, so that passwordNeverLandsInAFile() can search everything the
        // stores put there.
        DataDirectory::setPath(m_dataDir.path());
        qInfo("secret store: %s", onSecretService() ? "Secret Service" : "memory");
    }

    void init()
    {
        // Clearing the memory does not cover a keyring, whose entries outlive a test. The loop
        // therefore also removes the keys through the store, under the account's and the VPN's
        // service name. A test that uses a further key under these names needs it in the list.
        SecretStore::clearMemory();
        const SecretStore account(QString::fromLatin1(AccountPassword::Service));
        const SecretStore vpn(QString::fromLatin1(VpnSecretStore::kService));
        for (const char *key : {"password", "PSK", "entry"}) {
            // Most of these entries do not exist at this point. That works because removing an
            // absent entry reports success.
            QVERIFY(removeSecret(account, QLatin1String(key)));
            QVERIFY(removeSecret(vpn, QLatin1String(key)));
        }
    }

    void readWriteRemove_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii") << "s3cret-Pass";
        // Text beyond ASCII together with a percent sign, quotes and a backslash, which a faulty
        // encoding or escaping step would change.
        QTest::newRow("chinese and symbols") << QStringLiteral("密码 ü %&'\"\\");
        QTest::newRow("long") << QString(4096, QLatin1Char('p'));
    }
    void readWriteRemove()
    {
        QFETCH(QString, secret);
        const SecretStore store(QStringLiteral("OrvaneIP Test"));
        // Starts as a non-empty text, so the comparison below proves that the read really
        // delivered an empty error.
        QString error = QStringLiteral("unset");
        QCOMPARE(readSecret(store, QStringLiteral("entry"), &error), OptText());
        QCOMPARE(error, QString()); // absent is not a failure

        QVERIFY(writeSecret(store, QStringLiteral("entry"), secret));
        QCOMPARE(readSecret(store, QStringLiteral("entry")), OptText(secret));
        // The new value is the old one with a "2" added, so the next read tells a replaced entry
        // from one left as it was.
        QVERIFY(writeSecret(store, QStringLiteral("entry"), secret + QStringLiteral("2")));
        QCOMPARE(readSecret(store, QStringLiteral("entry")), OptText(secret + QStringLiteral("2")));

        QVERIFY(removeSecret(store, QStringLiteral("entry")));
        QCOMPARE(readSecret(store, QStringLiteral("entry")), OptText());
        QVERIFY(removeSecret(store, QStringLiteral("entry"))); // removing nothing is fine
    }

    void answersArriveLater()
    {
        const SecretStore store(QStringLiteral("OrvaneIP Test"));
        bool answered = false;
        store.read(QStringLiteral("entry"),
                   [&](const OptText &, const QString &) { answered = true; });
        // No event loop runs between read() and this line, so an answer that is already here must
        // have been given inside the call.
        QVERIFY(!answered); // never inside the call: the main thread is not held up
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWait);
    }

    void storeObjectMayGoAwayBeforeTheAnswer()
    {
        bool stored = false;
        {
            // The store object is destroyed at the closing brace, before the event loop has run
            // again. The write must not depend on it from then on.
            const SecretStore store(QStringLiteral("OrvaneIP Test"));
            store.write(QStringLiteral("entry"), QStringLiteral("v"),
                        [&](bool ok, const QString &) { stored = ok; });
        }
        QTRY_VERIFY_WITH_TIMEOUT(stored, kWait);
        // A second object with the same service name finds the entry: the name identifies the
        // store, not the object.
        QCOMPARE(readSecret(SecretStore(QStringLiteral("OrvaneIP Test")), QStringLiteral("entry")),
                 OptText(QStringLiteral("v")));
    }

    void accountPasswordDefaultsToEmpty()
    {
        // Nothing is stored after init(), and the answer is an empty text, not an error the caller
        // has to handle.
        QCOMPARE(accountPassword(), QString());
        QVERIFY(setAccountPassword(QStringLiteral("hunter2-账户")));
        QCOMPARE(accountPassword(), QStringLiteral("hunter2-账户"));
    }

    void vpnItemsResolveThroughTheirReference()
    {
        const VpnSecretStore keychain;
        // A reference exists only for a stored item; asking for one does not create it.
        QCOMPARE(referenceOf(keychain, QStringLiteral("password")), OptBytes());

        QVERIFY(storeVpnSecret(keychain, QStringLiteral("password"), QStringLiteral("vpn-pass-1")));
        QVERIFY(
            storeVpnSecret(keychain, QStringLiteral("PSK"), QStringLiteral("shared-secret-17c")));
        const OptBytes password = referenceOf(keychain, QStringLiteral("password"));
        const OptBytes psk = referenceOf(keychain, QStringLiteral("PSK"));
        // The dereferences are guarded by the two checks before them. Different identifiers must
        // give different references, or one secret would stand in for the other.
        QVERIFY(password && psk && *password != *psk);
        QVERIFY(!password->contains("vpn-pass-1")); // a handle, not the secret
        QCOMPARE(resolve(keychain, *password), OptText(QStringLiteral("vpn-pass-1")));
        // Resolved through a fresh VpnSecretStore, which shows that the reference needs nothing
        // kept in the object that issued it.
        QCOMPARE(resolve(VpnSecretStore(), *psk), OptText(QStringLiteral("shared-secret-17c")));

        // Storing again replaces the item; the old reference now yields the new secret.
        QVERIFY(storeVpnSecret(keychain, QStringLiteral("password"), QStringLiteral("vpn-pass-2")));
        // The reference stays equal when the secret changes, so a holder of the old reference need
        // not be told about the new secret.
        QCOMPARE(referenceOf(keychain, QStringLiteral("password")), password);
        QCOMPARE(resolve(keychain, *password), OptText(QStringLiteral("vpn-pass-2")));
        // The same secret once more: the item keeps it.
        QVERIFY(storeVpnSecret(keychain, QStringLiteral("password"), QStringLiteral("vpn-pass-2")));
        QCOMPARE(resolve(keychain, *password), OptText(QStringLiteral("vpn-pass-2")));

        bool deleted = false;
        keychain.removeSecret(QStringLiteral("password"), [&](bool ok) { deleted = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(deleted, kWait);
        // The reference is still well formed but its item is gone, and that gives an empty
        // optional, just as an unknown reference does.
        QCOMPARE(resolve(keychain, *password), OptText());
        QCOMPARE(referenceOf(keychain, QStringLiteral("password")), OptBytes());
    }

    void foreignReferencesResolveToNothing_data()
    {
        QTest::addColumn<QByteArray>("reference");
        QTest::newRow("empty") << QByteArray();
        // This is the identifier stored by the test below. Accepting it without the prefix would
        // yield "vpn-pass" where nothing is expected.
        QTest::newRow("plain identifier") << QByteArray("password");
        // The right prefix, but "zz" are no hex digits. The row after it has the prefix with
        // nothing behind it.
        QTest::newRow("bad hex") << QByteArray("orvaneip-vpn-secret:zz");
        QTest::newRow("empty identifier") << QByteArray("orvaneip-vpn-secret:");
    }
    void foreignReferencesResolveToNothing()
    {
        QFETCH(QByteArray, reference);
        const VpnSecretStore keychain;
        // With a real item in the store, a reference that is read too leniently has something to
        // find and fails the test.
        QVERIFY(storeVpnSecret(keychain, QStringLiteral("password"), QStringLiteral("vpn-pass")));
        QCOMPARE(resolve(keychain, reference), OptText());
    }

    // Both stores use the key "password" and are kept apart by their service names alone. Each
    // step changes one side and checks the other: storing, replacing, then deleting.
    void accountAndVpnStoresNeverMeet()
    {
        const VpnSecretStore keychain;
        QVERIFY(setAccountPassword(QStringLiteral("account-pw")));
        QCOMPARE(referenceOf(keychain, QStringLiteral("password")), OptBytes());

        QVERIFY(storeVpnSecret(keychain, QStringLiteral("password"), QStringLiteral("vpn-pw")));
        QCOMPARE(accountPassword(), QStringLiteral("account-pw"));
        QVERIFY(setAccountPassword(QStringLiteral("account-pw-2")));
        QCOMPARE(resolve(keychain, *referenceOf(keychain, QStringLiteral("password"))),
                 OptText(QStringLiteral("vpn-pw")));

        bool deleted = false;
        keychain.removeSecret(QStringLiteral("password"), [&](bool ok) { deleted = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(deleted, kWait);
        QCOMPARE(accountPassword(), QStringLiteral("account-pw-2"));
    }

    void passwordNeverLandsInAFile()
    {
        const QString password = QStringLiteral("UniqueAccountPassword-7d1f");
        QVERIFY(setAccountPassword(password));
        // Makes the store write at least one file, so the search below has something to look at.
        Settings::setValue(Settings::UserName, QStringLiteral("carol"));
        QDirIterator it(m_dataDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compares raw bytes with the UTF-8 form of the password. The text is distinctive
            // enough not to turn up by chance, and a hit names the file.
            QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(file.fileName()));
        }
    }

    void secretServiceKeepsTheItemsForOtherProcesses()
    {
        if (!onSecretService())
            QSKIP("only on the Secret Service");
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
        // with-secret-service.sh skips the whole run without it: here it is there.
        QVERIFY2(!tool.isEmpty(), "secret-tool is not installed");
        QVERIFY(storeVpnSecret(VpnSecretStore(), QStringLiteral("PSK"),
                               QStringLiteral("psk-from-test")));
        QVERIFY(setAccountPassword(QStringLiteral("account-from-test")));

        // Asks the keyring from another process by the attributes "server" and "user". The output
        // is compared untrimmed, and an entry that is not found gives an empty text.
        const auto lookup = [&tool](const QString &service, const QString &key) {
            QProcess process;
            process.start(tool, {QStringLiteral("lookup"), QStringLiteral("server"), service,
                                 QStringLiteral("user"), key});
            process.waitForFinished(kWait);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        // The service name is spelt out here, not taken from kService: other programs look the
        // item up by this text, so changing the constant alone has to fail.
        QCOMPARE(lookup(QStringLiteral("OrvaneIP"), QStringLiteral("PSK")),
                 QStringLiteral("psk-from-test"));
        QCOMPARE(lookup(QString::fromLatin1(AccountPassword::Service), QStringLiteral("password")),
                 QStringLiteral("account-from-test"));
        // An empty output would also result from a tool that did not run; the two lookups before
        // this one show that it works.
        QCOMPARE(lookup(QStringLiteral("OrvaneIP"), QStringLiteral("password")), QString());
    }

private:
    QTemporaryDir m_dataDir;
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_SecretStore.moc"
