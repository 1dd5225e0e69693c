// The service address store: the default address until discovery, the web addresses of the
// last "api/account/get_url" answer, and the per-account login failure counter.
#include "Network/JsonRecord.h"
#include "Network/KRInitInfoModel.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Saver.h"

#include <QTemporaryDir>
#include <QTest>

using OptText = std::optional<QString>;

// Every test works on the one Saver that helper() hands out, so state carries over between tests
// unless init() resets it. The addresses in the settings differ from those in the test rows, which
// lets each check show where a value came from.
class TestSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceSettings settings =
            ServiceSettings::generated(QStringLiteral("http://127.0.0.2:8080/"));
        settings.defaultWebAddress = QStringLiteral("http://127.0.0.3/");
        ServiceSettings::install(settings);
        QVERIFY(m_dir.isValid());
        DataDirectory::setPath(m_dir.path());
    }

    // Runs before each test function and also before each data row, so every row of
    // webAddressesFromTheAnswer() starts from a reset store.
    void init() { Saver::helper().reset(); }

    void startsAtTheDefaultServiceAddress()
    {
        QCOMPARE(Saver::helper().domainPerfixString(), QStringLiteral("http://127.0.0.2:8080/"));
        Saver::helper().setDomainPerfixWithStr(QStringLiteral("http://127.0.0.9/"));
        QCOMPARE(Saver::helper().domainPerfixString(), QStringLiteral("http://127.0.0.9/"));
    }

    void webAddressesFromTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // An empty optional stands for an address the answer did not give. The links column is
        // plain text because webDomainOrDefault() has an address to return in every row.
        QTest::addColumn<OptText>("agreement");
        QTest::addColumn<OptText>("web");
        QTest::addColumn<QString>("webForLinks");
        QTest::newRow("both")
            << QByteArray(
                   "{\"ret\":0,\"code\":\"0\",\"msg\":\"\",\"ret_data\":{\"orv_agreement_url\":"
                   "\"http://127.0.0.4/agree\",\"orv_web_domain\":\"http://127.0.0.5/\"}}")
            << OptText(QStringLiteral("http://127.0.0.4/agree"))
            << OptText(QStringLiteral("http://127.0.0.5/")) << QStringLiteral("http://127.0.0.5/");
        QTest::newRow("without ret_data")
            << QByteArray("{\"ret\":0,\"code\":\"0\",\"msg\":\"\"}") << OptText() << OptText()
            << QStringLiteral("http://127.0.0.3/");
        // The number 5 where text belongs costs only that field: the answer as a whole must still
        // parse, and links fall back to 127.0.0.3.
        QTest::newRow("web domain of the wrong type")
            << QByteArray("{\"ret\":0,\"ret_data\":{\"orv_web_domain\":5}}") << OptText()
            << OptText() << QStringLiteral("http://127.0.0.3/");
    }
    void webAddressesFromTheAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(OptText, agreement);
        QFETCH(OptText, web);
        QFETCH(QString, webForLinks);
        // A previous answer must not linger when the new one carries nothing.
        Saver::helper().setUrlDataInfo(
            KRInitInfoModelData{QStringLiteral("http://old/agree"), QStringLiteral("http://old/")});
        // The check that follows has to stay ahead of the dereference: QVERIFY leaves the test
        // when the answer did not parse.
        const auto model = JsonRecord::fromJson<KRInitInfoModel>(answer);
        QVERIFY(model);
        Saver::helper().setUrlDataInfo(model->ret_data);
        QCOMPARE(Saver::helper().orvAgreementUrl(), agreement);
        QCOMPARE(Saver::helper().orvWebDomain(), web);
        QCOMPARE(Saver::helper().webDomainOrDefault(), webForLinks);
    }

    void loginFailureCounter()
    {
        Saver &saver = Saver::helper();
        // The call returns the new count for that name. Alice goes 1, 2 while bob starts at his
        // own 1; loginSuccess() takes no name and empties the whole table, so alice is back at 1
        // afterwards.
        QCOMPARE(saver.setLoginFailedWithName(QStringLiteral("alice")), 1);
        QCOMPARE(saver.setLoginFailedWithName(QStringLiteral("alice")), 2);
        QCOMPARE(saver.setLoginFailedWithName(QStringLiteral("bob")), 1);
        QCOMPARE(saver.accountLoginFailedCounter().value(QStringLiteral("alice")), 2);
        saver.loginSuccess();
        QVERIFY(saver.accountLoginFailedCounter().isEmpty());
        QCOMPARE(saver.setLoginFailedWithName(QStringLiteral("alice")), 1);
    }

    void olderUserDefaults()
    {
        const Saver &saver = Saver::helper();
        // The defaults "0" and false can only be seen before the saving calls below, so these two
        // checks come first.
        QCOMPARE(saver.getJPVersion(), QStringLiteral("0"));
        QCOMPARE(saver.isConnected(), false);
        saver.connected();
        saver.saveJPVersionWithMain(QStringLiteral("7"));
        saver.saveUserDataWithDict({{QStringLiteral("k"), QStringLiteral("v")}});
        QCOMPARE(saver.isConnected(), true);
        QCOMPARE(saver.getJPVersion(), QStringLiteral("7"));
        QCOMPARE(saver.getUserData().value(QStringLiteral("k")).toString(), QStringLiteral("v"));
        QCOMPARE(Saver::getVersion(), QStringLiteral("1"));
        // The bound lies far above the range of a 32-bit int, hence toLongLong(); toInt() would
        // fail and give 0.
        QVERIFY(Saver::getTimeInterval().toLongLong() > 1600000000000LL);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSaver)
#include "tst_Saver.moc"
