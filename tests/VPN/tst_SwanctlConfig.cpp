// The responder configuration the reference service writes: every account's EAP secret, one
// connection per line identity, the fixed server, and nothing that could break out of a value.
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "devservice/AccountStore.h"
#include "devservice/LineCatalogue.h"
#include "devservice/SwanctlConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the strongSwan responder configuration that SwanctlConfig renders, by searching the
// generated text for exact fragments rather than parsing it. A config is built from an account
// store plus service settings, filled in field by field, or produced by the command-line entry
// point that loads a saved settings file. A refused value has to show in two places: it is missing
// from the text, and the error string is set. The slots share no state, so they can run alone or
// in another order.
class tst_SwanctlConfig : public QObject
{
    Q_OBJECT
private slots:
    void accountsAndLinesBecomeSecretsAndConnections();
    void unsafeValuesAreLeftOut_data();
    void unsafeValuesAreLeftOut();
    void fileIsForItsOwnerOnly();
    void operatorsCommand();
};

void tst_SwanctlConfig::accountsAndLinesBecomeSecretsAndConnections()
{
    // The expectations read the password suffix, the fixed server address and the shared secret
    // back from s, so they hold whatever values generated() picks.
    ServiceSettings s = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/"));
    AccountStore accounts(s.passwordSuffix);
    // The fields are name, password and an optional third one, which guest01 below leaves out.
    SeedAccount demo = *SeedAccount::parse(QStringLiteral("demo01:demo123456:super"));
    demo.wechatName = QStringLiteral("微信用户");
    QString why;
    QVERIFY(accounts.add(demo, 0, &why));
    QVERIFY(accounts.add(*SeedAccount::parse(QStringLiteral("guest01:guest123456")), 0, &why));

    // Two line addresses give the two pubkey connections counted below; the fixed server from the
    // settings adds a third, which uses a shared secret.
    SwanctlConfig config = SwanctlConfig::forService(
        accounts, {QStringLiteral("10.77.0.1"), QStringLiteral("10.77.0.2")}, s);
    config.serverCertificate = QStringLiteral("/etc/swanctl/x509/line.pem");
    QString error;
    const QString text = config.text(&error);
    QCOMPARE(error, QString());
    // The EAP secret is the MD5 hex of password plus suffix, not the password itself. The search
    // below is case sensitive, hence the lower case.
    const QString profile =
        Encryption::md5String(QStringLiteral("demo123456") + s.passwordSuffix).toLower();
    // The account logs in by its name or its WeChat name with the same profile password.
    QVERIFY(text.contains(QStringLiteral("id = \"demo01\"\n        secret = \"%1\"").arg(profile)));
    // The fragment spans the line break and the indentation, so it matches only when the secret
    // directly follows its own id.
    QVERIFY(
        text.contains(QStringLiteral("id = \"微信用户\"\n        secret = \"%1\"").arg(profile)));
    QVERIFY(text.contains(QStringLiteral("id = \"guest01\"")));
    QCOMPARE(text.count(QStringLiteral("auth = pubkey")), 2);
    QVERIFY(text.contains(QStringLiteral("id = \"10.77.0.2\"")));
    QVERIFY(text.contains(QStringLiteral("local_addrs = \"%1\"").arg(s.fixedServerAddress)));
    QVERIFY(text.contains(QStringLiteral("secret = \"%1\"").arg(s.fixedSharedSecret)));

    // Clearing the address alone is enough to drop the shared-secret connection. The string text
    // still holds the earlier rendering, fixed server included, and later checks rely on that.
    config.fixedServerAddress.clear();
    QCOMPARE(config.text().count(QStringLiteral("auth = psk")), 0);

    // Both families: an IPv4 and an IPv6 pool, and each connection carries all of both.
    QVERIFY(text.contains(QStringLiteral("pools = clients, clients6\n")));
    QVERIFY(text.contains(QStringLiteral("clients6 {\n        addrs = fd79::/112\n")));
    // Three: two lines and the fixed server, as text was rendered before the fixed address was
    // cleared.
    QCOMPARE(text.count(QStringLiteral("local_ts = 0.0.0.0/0, ::/0\n")), 3);
    // Without an IPv6 pool, the pool list and the traffic selectors both shrink to IPv4, so no
    // connection refers to a pool that is not defined.
    config.addressPool6.clear();
    QVERIFY(config.text().contains(QStringLiteral("pools = clients\n")));
    QVERIFY(config.text().contains(QStringLiteral("local_ts = 0.0.0.0/0\n")));
    QVERIFY(!config.text().contains(QStringLiteral("clients6")));
    // A pool is written only as a subnet of its family.
    config.addressPool = QStringLiteral("10.79.0.0/24\n    } evil {");
    // A well-formed subnet, but IPv4 in the IPv6 field. With both pools refused, the connections
    // must carry no pools line at all.
    config.addressPool6 = QStringLiteral("10.79.1.0/24");
    QVERIFY(!config.text(&error).contains(QStringLiteral("evil")));
    QVERIFY(error.contains(QStringLiteral("10.79.1.0/24")));
    QVERIFY(!config.text().contains(QStringLiteral("pools =")));
    // In swanctl.conf dns is an attribute of a pool, so the resolver checks need one valid pool
    // again.
    config.addressPool = QStringLiteral("10.79.0.0/24");

    // The resolvers inside the tunnel go out with the addresses; only addresses are written.
    QVERIFY(!text.contains(QStringLiteral("dns =")));
    config.dnsServers = {QStringLiteral("10.78.0.53"), QStringLiteral("fd78::35")};
    QVERIFY(config.text().contains(QStringLiteral("        dns = 10.78.0.53, fd78::35\n")));
    // The value starts with a valid address, yet it is dropped whole; no usable prefix is cut out
    // of it.
    config.dnsServers = {QStringLiteral("10.78.0.53, 0.0.0.0 } pools {")};
    QVERIFY(!config.text(&error).contains(QStringLiteral("dns =")));
    QVERIFY(!error.isEmpty());
}

void tst_SwanctlConfig::unsafeValuesAreLeftOut_data()
{
    QTest::addColumn<QString>("identity");
    // Written unescaped, the quote would end the value and the rest would open a section of its
    // own.
    QTest::newRow("quote") << "a\" } connections { x";
    // The second line would read as a setting of its own.
    QTest::newRow("line break") << "a\nsecret = b";
    // A trailing backslash would escape the closing quote, and the value would run on into the
    // following text.
    QTest::newRow("backslash") << "a\\";
    QTest::newRow("empty") << "";
}

void tst_SwanctlConfig::unsafeValuesAreLeftOut()
{
    QFETCH(QString, identity);
    SwanctlConfig config;
    // The same bad identity goes into both lists beside one good entry each, so one rendering
    // shows that the bad entries go and their neighbours stay.
    config.serverIdentities = {identity, QStringLiteral("10.77.0.1")};
    config.eapSecrets = {{identity, QStringLiteral("abc")},
                         {QStringLiteral("ok01"), QStringLiteral("def")}};
    QString error;
    const QString text = config.text(&error);
    QVERIFY(!error.isEmpty());
    // contains() is true for an empty string in whatever text, so the empty row is judged by the
    // counts alone.
    if (!identity.isEmpty())
        QVERIFY(!text.contains(identity));
    QCOMPARE(text.count(QStringLiteral("auth = pubkey")), 1);
    QVERIFY(text.contains(QStringLiteral("id = \"ok01\"")));
    // The secret has to go together with its identity; left behind, it would be a secret without
    // an owner.
    QVERIFY(!text.contains(QStringLiteral("\"abc\"")));
}

void tst_SwanctlConfig::fileIsForItsOwnerOnly()
{
    QTemporaryDir dir;
    SwanctlConfig config;
    config.eapSecrets = {{QStringLiteral("demo01"), QStringLiteral("secret")}};
    QString error;
    const QString path = dir.filePath(QStringLiteral("swanctl.conf"));
    QVERIFY2(config.write(path, &error), qPrintable(error));
    // The mask keeps only the group and other bits, and none of them may be set. The owner's bits
    // are not compared.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // write() does not create a missing directory: it fails, and the error carries the path.
    QVERIFY(!config.write(dir.filePath(QStringLiteral("missing/swanctl.conf")), &error));
    QVERIFY(error.contains(QLatin1String("missing")));
}

void tst_SwanctlConfig::operatorsCommand()
{
    QTemporaryDir dir;
    const ServiceSettings s = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/"));
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    // The command loads its settings from the file named by --config, so they must be on disk
    // first.
    QVERIFY(s.save(settings));
    const QString out = dir.filePath(QStringLiteral("swanctl.conf"));
    QString messages;
    QTextStream err(&messages);
    const QStringList common{
        QStringLiteral("--config"), settings,
        QStringLiteral("--cert"),   QStringLiteral("/etc/swanctl/x509/line.pem"),
        QStringLiteral("--output"), out};
    const int rc = SwanctlConfig::runCommand(
        common + QStringList{QStringLiteral("--all-lines"), QStringLiteral("--account"),
                             QStringLiteral("oper01:ops123456:super")},
        err);
    // The stream buffers its output; without the flush, messages could still be empty when it is
    // printed on a failure.
    err.flush();
    QVERIFY2(rc == 0, qPrintable(messages));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const LineCatalogue catalogue(1);
    // The expected number comes from the catalogue instead of a literal, so a changed list of
    // lines needs no edit here.
    QCOMPARE(text.count(QStringLiteral("auth = pubkey")), int(catalogue.lines().size()));
    // Only oper01 was given on the command line, so --account adds to the accounts already there
    // instead of replacing them.
    QVERIFY(text.contains(QStringLiteral("id = \"demo01\"")));
    QVERIFY(text.contains(
        QStringLiteral("secret = \"%1\"")
            .arg(Encryption::md5String(QStringLiteral("ops123456") + s.passwordSuffix))));
    QVERIFY(text.contains(QStringLiteral("addrs = 10.79.0.0/24")));
    // Each --pool replaces the default of its family.
    QCOMPARE(SwanctlConfig::runCommand(
                 common + QStringList{QStringLiteral("--line"), QStringLiteral("198.51.100.11"),
                                      QStringLiteral("--pool"), QStringLiteral("fd79:1::/120")},
                 err),
             0);
    file.close(); // written anew, by replacing the file
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString second = QString::fromUtf8(file.readAll());
    QVERIFY(second.contains(QStringLiteral("addrs = 10.79.0.0/24")));
    QVERIFY(second.contains(QStringLiteral("addrs = fd79:1::/120")));
    // A pool that is not a subnet is a usage error, exit code 2, even though the line is valid.
    QCOMPARE(SwanctlConfig::runCommand(
                 common + QStringList{QStringLiteral("--line"), QStringLiteral("198.51.100.11"),
                                      QStringLiteral("--pool"), QStringLiteral("clients")},
                 err),
             2);
    // Without a line to serve there is nothing to write.
    QCOMPARE(SwanctlConfig::runCommand(common, err), 2);
    // An option without its value ends with the same code 2.
    QCOMPARE(SwanctlConfig::runCommand({QStringLiteral("--line")}, err), 2);
}

QTEST_GUILESS_MAIN(tst_SwanctlConfig)
#include "tst_SwanctlConfig.moc"
