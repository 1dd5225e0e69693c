// The demo environment: a service on loopback, settings made for it and installed, a data
// directory of its own.
#include "Platform/DataDirectory.h"
#include "devservice/DemoEnvironment.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

// Starts a whole DemoEnvironment in each test and then checks what it left behind in process-wide
// state, namely the current settings and the data directory.
class tst_DemoEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAndInstallsSettings()
    {
        // Declared before demo, so the directory is removed only after the environment using it
        // has been destroyed.
        QTemporaryDir dir;
        DemoEnvironment demo;
        QString error;
        QVERIFY2(demo.start(dir.path() + QStringLiteral("/demo"), &error), qPrintable(error));
        const QString base = demo.service()->baseAddress();
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(base.endsWith(QLatin1Char('/')));

        const ServiceSettings &installed = ServiceSettings::current();
        QCOMPARE(installed.defaultServiceAddress, base);
        QCOMPARE(installed.vpnBackend, QStringLiteral("simulated"));
        QCOMPARE(installed.signingKey.size(), 20);
        QCOMPARE(installed.signingKey, demo.service()->settings().signingKey);
        QCOMPARE(installed.beaconLocations.size(), 4);
        // All four beacons must point at the demo service itself, which keeps these fetches on
        // loopback.
        for (const QString &beacon : installed.beaconLocations)
            QCOMPARE(beacon, base + QStringLiteral("quessa/bg.gif"));
        QVERIFY(installed.ipLookupAddress.startsWith(base));
        QCOMPARE(DataDirectory::path(), dir.path() + QStringLiteral("/demo"));
        QCOMPARE(demo.dataDirectory(), DataDirectory::path());

        // The profile passwords follow the generated suffix.
        const ServiceAccount *account =
            demo.service()->accounts().findByName(QStringLiteral("demo01"));
        QVERIFY(account);
        // The password is checked twice: against the service's own helper, and against an MD5
        // worked out here over demo123456 with the installed suffix appended, so a mistake shared
        // by the account and the helper still shows.
        QCOMPARE(account->profilePassword,
                 demo.service()->accounts().profilePasswordFor(QStringLiteral("demo123456")));
        QCOMPARE(account->profilePassword,
                 QString::fromLatin1(
                     QCryptographicHash::hash(
                         (QStringLiteral("demo123456") + installed.passwordSuffix).toUtf8(),
                         QCryptographicHash::Md5)
                         .toHex()));
    }

    // The normal client's data directory stays out of the demo's reach.
    void leavesTheClientsDataDirectoryAlone()
    {
        QTemporaryDir home;
        QTemporaryDir client;
        // Both variables are set before start, since the empty path leaves the choice of directory
        // to the environment; the client's one is a decoy that must not be picked.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("ORVANEIP_DATA_DIR", client.path().toUtf8());
        DemoEnvironment demo;
        QString error;
        QVERIFY2(demo.start(QString(), &error), qPrintable(error));
        qunsetenv("ORVANEIP_DATA_DIR");
        QCOMPARE(demo.dataDirectory(), home.path() + QStringLiteral("/OrvaneIP-demo"));
        QCOMPARE(DataDirectory::path(), demo.dataDirectory());
    }
};

QTEST_GUILESS_MAIN(tst_DemoEnvironment)
#include "tst_DemoEnvironment.moc"
