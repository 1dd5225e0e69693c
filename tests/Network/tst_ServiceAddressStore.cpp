// The service address store: the default address until discovery and the web addresses of the
// last "api/account/get_url" answer.
#include "Network/JsonRecord.h"
#include "Network/ServiceAddressStore.h"
#include "Network/WebAddressesReply.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"

#include <QTemporaryDir>
#include <QTest>

using OptText = std::optional<QString>;

// The tests work on one process-wide store, set up with known default addresses. Answers go
// through JsonRecord first, so the store is tested with exactly what a parsed reply would hand it.
class tst_ServiceAddressStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceSettings settings =
            ServiceSettings::generated(QStringLiteral("http://127.0.0.2:8080/"));
        // The web default uses another host than the service address, so a fallback to the wrong
        // one of the two would show.
        settings.defaultWebAddress = QStringLiteral("http://127.0.0.3/");
        ServiceSettings::install(settings);
        QVERIFY(m_dir.isValid());
        DataDirectory::setPath(m_dir.path());
    }

    // Qt Test calls this before each test function and data row, so an address set by one can't
    // reach the next.
    void init() { ServiceAddressStore::helper().reset(); }

    void startsAtTheDefaultServiceAddress()
    {
        QCOMPARE(ServiceAddressStore::helper().serviceAddress(),
                 QStringLiteral("http://127.0.0.2:8080/"));
        ServiceAddressStore::helper().setServiceAddress(QStringLiteral("http://127.0.0.9/"));
        QCOMPARE(ServiceAddressStore::helper().serviceAddress(),
                 QStringLiteral("http://127.0.0.9/"));
    }

    void webAddressesFromTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<OptText>("agreement");
        QTest::addColumn<OptText>("web");
        // This column is a plain string because the address used for links always has a value
        // here, while the two before it may be absent.
        QTest::addColumn<QString>("webForLinks");
        QTest::newRow("both")
            << QByteArray(
                   "{\"ret\":0,\"code\":\"0\",\"msg\":\"\",\"ret_data\":{\"orv_agreement_url\":"
                   "\"http://127.0.0.4/agree\",\"orv_web_domain\":\"http://127.0.0.5/\"}}")
            << OptText(QStringLiteral("http://127.0.0.4/agree"))
            << OptText(QStringLiteral("http://127.0.0.5/")) << QStringLiteral("http://127.0.0.5/");
        // The answer is still valid without ret_data, so an empty optional reaches the store and
        // must clear both addresses.
        QTest::newRow("without ret_data")
            << QByteArray("{\"ret\":0,\"code\":\"0\",\"msg\":\"\"}") << OptText() << OptText()
            << QStringLiteral("http://127.0.0.3/");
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
        ServiceAddressStore::helper().setWebAddresses(
            WebAddresses{QStringLiteral("http://old/agree"), QStringLiteral("http://old/")});
        const auto model = JsonRecord::fromJson<WebAddressesReply>(answer);
        QVERIFY(model);
        // The optional is passed on as it is, without a check, since its empty state is one of the
        // cases under test.
        ServiceAddressStore::helper().setWebAddresses(model->ret_data);
        QCOMPARE(ServiceAddressStore::helper().orvAgreementUrl(), agreement);
        QCOMPARE(ServiceAddressStore::helper().orvWebDomain(), web);
        QCOMPARE(ServiceAddressStore::helper().webDomainOrDefault(), webForLinks);
    }

private:
    // Kept as a member because the directory is deleted along with this object, and its path is in
    // use for all the tests.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_ServiceAddressStore)
#include "tst_ServiceAddressStore.moc"
