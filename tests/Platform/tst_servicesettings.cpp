// The settings file supplied with the service: every key read exactly as written, and a
// missing file or key named in the error.
#include "Platform/ServiceSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The valid baseline which the tests below edit in copies. They find their place by exact text,
// such as a key followed by " =", so a change of spacing or values here must be carried over to
// them.
const char *const completeFile =
    "[service]\n"
    "signing_key = k2Jd9#x;Lq\"7 =zzPp1A\n"
    "token_key = tokenkey12345\n"
    "filler = filler1234567\n"
    "discovery_key = disc012345\n"
    "default_service_address = https://api.example/\n"
    "default_web_address = https://www.example/\n"
    "beacon_locations = http://127.0.0.1:1/a.gif, "
    "http://127.0.0.1:2/b.gif,http://127.0.0.1:3/c.gif,http://127.0.0.1:4/d.gif\n"
    "ip_lookup_address = http://127.0.0.1:5/ip\n"
    "ip_lookup_address_connector = http://127.0.0.1:5/ipc\n"
    "update_web_address = https://www.example/download\n"
    "\n"
    "[vpn]\n"
    "backend = strongswan\n"
    "password_suffix = suffix1234\n"
    "fixed_username = fixuser\n"
    "fixed_seed = seed567890123456\n"
    "fixed_shared_secret = shared-secret-17c\n"
    "fixed_server_address = 127.0.0.9\n";
} // namespace

// Most tests write a variant of one complete settings file into a temporary directory, load it,
// and look at either the values or the error text. A failed load gives an empty result and fills
// in the error, so tests for good input check the result before reading through it. The remaining
// tests cover where the file is looked for, and whether saved settings load again unchanged.
class TestServiceSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Reuses one path and truncates it, so a load sees only the text of the latest call. The file
    // is closed when `f` goes out of scope, before the caller gets to load the returned path.
    QString write(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("orvaneip.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

private Q_SLOTS:
    void readsValuesExactlyAsWritten()
    {
        QString error;
        const auto s = ServiceSettings::load(write(completeFile), &error);
        QVERIFY2(s, qPrintable(error));
        // Quotes, semicolons and '=' inside a value are part of it (no INI escaping).
        QCOMPARE(s->signingKey, QStringLiteral("k2Jd9#x;Lq\"7 =zzPp1A"));
        // Counts the blank, the quote, the semicolon and the '=' as characters of the key. A value
        // cut at any of them would be shorter than 20.
        QCOMPARE(s->signingKey.size(), 20);
        QCOMPARE(s->beaconLocations.size(), 4);
        // The second entry is the one that follows a comma and a blank in the file, so this also
        // shows that the blank was trimmed.
        QCOMPARE(s->beaconLocations.at(1), QStringLiteral("http://127.0.0.1:2/b.gif"));
        QCOMPARE(s->vpnBackend, QStringLiteral("strongswan"));
        // The baseline has no certificate entry, so leaving it out is not an error, unlike the
        // keys in missingKeyIsNamed.
        QVERIFY(s->caCertificate.isEmpty());
    }

    void beaconLocationsAreListed_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("locations");
        QTest::newRow("blanks around entries")
            << QByteArray(" http://127.0.0.1:1/a.gif ,http://127.0.0.1:2/b.gif ")
            << QStringList{"http://127.0.0.1:1/a.gif", "http://127.0.0.1:2/b.gif"};
        // Splitting at the commas gives four pieces, of which the blank and the tab are empty once
        // trimmed. They are dropped, leaving two.
        QTest::newRow("an entry of blanks alone")
            << QByteArray("http://127.0.0.1:1/a.gif, ,\t,http://127.0.0.1:2/b.gif")
            << QStringList{"http://127.0.0.1:1/a.gif", "http://127.0.0.1:2/b.gif"};
        QTest::newRow("trailing comma")
            << QByteArray("http://127.0.0.1:1/a.gif,") << QStringList{"http://127.0.0.1:1/a.gif"};
    }

    // The list is read the same way when it is written back.
    void beaconLocationsAreListed()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, locations);
        QByteArray text = completeFile;
        // 19 is the length of "beacon_locations = ", so `at` points to the first character of the
        // value.
        const qsizetype at = text.indexOf("beacon_locations = ") + 19;
        // Replaces up to the newline but not the newline itself, so the next key stays on its own
        // line.
        text.replace(at, text.indexOf('\n', at) - at, value);
        QString error;
        const auto s = ServiceSettings::load(write(text), &error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->beaconLocations, locations);
        const QString copy = m_dir.filePath(QStringLiteral("copy.ini"));
        QVERIFY(s->save(copy));
        QCOMPARE(ServiceSettings::load(copy, &error)->beaconLocations, locations);
    }

    void missingKeyIsNamed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("keepEmpty");
        QTest::addColumn<QString>("named");
        QTest::newRow("service key") << "token_key" << false << "[service] token_key";
        QTest::newRow("vpn key") << "fixed_seed" << false << "[vpn] fixed_seed";
        // With keepEmpty the line stays as "signing_key =", which must give the same error as a
        // line that is not there at all.
        QTest::newRow("empty service key") << "signing_key" << true << "[service] signing_key";
        QTest::newRow("empty vpn key") << "backend" << true << "[vpn] backend";
    }

    void missingKeyIsNamed()
    {
        QFETCH(QString, key);
        QFETCH(bool, keepEmpty);
        QFETCH(QString, named);
        QByteArray text = completeFile;
        // Searching with " =" attached keeps a key from matching a longer one that begins with it,
        // as ip_lookup_address does with ip_lookup_address_connector.
        const qsizetype at = text.indexOf(key.toUtf8() + " =");
        // The + 1 takes the newline too, so no blank line is left and the empty key below goes
        // back in at the same place.
        text.remove(at, text.indexOf('\n', at) - at + 1);
        if (keepEmpty)
            text.insert(at, key.toUtf8() + " =\n");
        QString error;
        const QString path = write(text);
        QVERIFY(!ServiceSettings::load(path, &error));
        // The error has to name the section and key, and also the path, so that the user knows
        // which file to correct.
        QVERIFY2(error.contains(named) && error.contains(path), qPrintable(error));
    }

    void badValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("address without slash")
            << QByteArray("https://api.example/\n") << QByteArray("https://api.example\n");
        QTest::newRow("unknown backend")
            << QByteArray("backend = strongswan") << QByteArray("backend = openvpn");
        // One character short: 12 where the baseline has 13.
        QTest::newRow("filler too short")
            << QByteArray("filler = filler1234567") << QByteArray("filler = filler123456");
        // Adds a 21st character to a key of 20. The newline in both fragments ties the match to
        // the end of the line.
        QTest::newRow("signing key too long")
            << QByteArray("=zzPp1A\n") << QByteArray("=zzPp1AB\n");
        // The last digit becomes one two-byte character, so the seed still has 16 characters, and
        // its length alone doesn't explain the refusal.
        QTest::newRow("seed not ASCII")
            << QByteArray("seed567890123456") << QByteArray("seed56789012345\xc3\xa9");
        QTest::newRow("shared secret too short")
            << QByteArray("shared-secret-17c") << QByteArray("shared-secret");
    }

    void badValuesAreRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QString error;
        // If `from` were no longer found in the baseline, the text would stay valid and load would
        // succeed, so an outdated row fails here instead of passing unnoticed.
        QVERIFY(!ServiceSettings::load(write(QByteArray(completeFile).replace(from, to)), &error));
        QVERIFY(!error.isEmpty());
    }

    void missingFileIsNamed()
    {
        QString error;
        QVERIFY(!ServiceSettings::load(QStringLiteral("/nonexistent/orvaneip.ini"), &error));
        QVERIFY(error.contains(QStringLiteral("/nonexistent/orvaneip.ini")));
        // With an empty path there is no file to name, so the error points to the environment
        // variable that can supply one.
        QVERIFY(!ServiceSettings::load(QString(), &error));
        QVERIFY(error.contains(QStringLiteral("ORVANEIP_CONFIG")));
    }

    void configFileIsFoundInOrder()
    {
        // The command line wins over the environment, which wins over an installed file.
        QTemporaryDir config;
        QDir(config.path()).mkpath(QStringLiteral("OrvaneIP"));
        const QString installed = config.filePath(QStringLiteral("OrvaneIP/orvaneip.ini"));
        // Opening for writing creates an empty file, and that is enough: configPath looks for the
        // file and doesn't read its settings.
        QFile(installed).open(QIODevice::WriteOnly);
        // Points the lookup at the temporary directory, so a settings file of the user running the
        // test can't affect the result.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qunsetenv("ORVANEIP_CONFIG");
        QCOMPARE(ServiceSettings::configPath(QString()), installed);
        qputenv("ORVANEIP_CONFIG", "/from/environment.ini");
        // This path and the one from the command line are never created here; both are returned as
        // given, and it is left to load to report a missing file.
        QCOMPARE(ServiceSettings::configPath(QString()), QStringLiteral("/from/environment.ini"));
        QCOMPARE(ServiceSettings::configPath(QStringLiteral("/given.ini")),
                 QStringLiteral("/given.ini"));
        qunsetenv("ORVANEIP_CONFIG");
        QFile::remove(installed);
        // With no argument, no variable and no installed file the result is empty, the same value
        // for which load names the variable in its error.
        QVERIFY(ServiceSettings::configPath(QString()).isEmpty());
    }

    void generatedSettingsRoundTrip()
    {
        const ServiceSettings s =
            ServiceSettings::generated(QStringLiteral("http://127.0.0.1:4242"));
        // The given address has no final slash and gets one here. Without it the saved file would
        // be refused on load, as in the row "address without slash".
        QCOMPARE(s.defaultServiceAddress, QStringLiteral("http://127.0.0.1:4242/"));
        QCOMPARE(s.signingKey.size(), 20);
        const QString path = m_dir.filePath(QStringLiteral("generated.ini"));
        QVERIFY(s.save(path));
        QString error;
        const auto back = ServiceSettings::load(path, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->signingKey, s.signingKey);
        QCOMPARE(back->beaconLocations, s.beaconLocations);
        QCOMPARE(back->fixedSharedSecret, s.fixedSharedSecret);
    }
};

QTEST_GUILESS_MAIN(TestServiceSettings)
#include "tst_servicesettings.moc"
