// Console lines never carry a session token or other secret query values.
#include "Network/ApiTransport.h"
#include "Network/LogRedaction.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"

#include <QTemporaryDir>
#include <QTest>

// The first test feeds fixed addresses to the redaction. The others set up the shared settings,
// address store and session, then check real links or captured log lines.
class tst_LogRedaction : public QObject
{
    Q_OBJECT
private slots:
    void urls_data();
    void urls();
    void jumpLinkCarriesTheTokenButItsLogLineDoesNot();
    void jumpLinkCarriesTheTokenOnlyToTheServicesOwnSite_data();
    void jumpLinkCarriesTheTokenOnlyToTheServicesOwnSite();
    void requestLogLinesCarryNoToken();
};

void tst_LogRedaction::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("logged");

    // The characters +, / and = belong to the Base64 value, so none of them may remain after the
    // mark.
    QTest::newRow("jump page token")
        << "http://127.0.0.1:8/index.php/api/client/jump_url?action=help&token=QUJD+/=="
        << "http://127.0.0.1:8/index.php/api/client/jump_url?action=help&token=…";
    // The line break is part of the value, which ends only at the next &. Stopping at the break
    // would leave REVG in the log.
    QTest::newRow("token with line breaks and more after it")
        << "http://h/x?token=QUJD\r\nREVG&page=2"
        << "http://h/x?token=…&page=2";
    // A # ends the value as well, and the fragment is kept.
    QTest::newRow("token first, fragment after") << "http://h/x?token=abc#top"
                                                 << "http://h/x?token=…#top";
    QTest::newRow("session id and password") << "http://h/x?session_id=s1&password=p&a=1"
                                             << "http://h/x?session_id=…&password=…&a=1";
    QTest::newRow("upper case key") << "http://h/x?TOKEN=abc"
                                    << "http://h/x?TOKEN=…";
    QTest::newRow("nothing secret") << "http://h/api/orv/mac_ali?order=ORV1"
                                    << "http://h/api/orv/mac_ali?order=ORV1";
    // The whole key has to match, so mytoken is left alone although it ends in token.
    QTest::newRow("a key that merely ends in token") << "http://h/x?mytoken=abc"
                                                     << "http://h/x?mytoken=abc";
}

void tst_LogRedaction::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, logged);
    QCOMPARE(LogRedaction::url(url), logged);
}

void tst_LogRedaction::jumpLinkCarriesTheTokenButItsLogLineDoesNot()
{
    QTemporaryDir dir;
    DataDirectory::setPath(dir.path());
    ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/")));
    ServiceAddressStore::helper().reset();
    // The session is long so that its token exceeds 64 characters, where Base64 text may be split
    // into lines. The link must not contain such breaks.
    LoginSession::share().setSession(
        QStringLiteral("a-session-id-long-enough-for-two-lines-of-base64"));
    const QString link = ServiceEndpoints::jumpUrl(QStringLiteral("help"));
    const QString web = ServiceSettings::current().defaultWebAddress;
    QVERIFY(link.startsWith(web + "index.php/api/client/jump_url?action=help&token="));
    QVERIFY(!link.contains(QLatin1Char('\r')) && !link.contains(QLatin1Char('\n')));
    // The 7 is the length of "&token=", so the rest of the link is the token itself.
    const QString token = link.mid(link.indexOf(QStringLiteral("&token=")) + 7);
    QVERIFY(token.size() > 64);
    // Looking for just the first 8 characters also catches a token that was only cut short.
    QVERIFY(!LogRedaction::url(link).contains(token.left(8)));

    // Without a session the parameter is still there, but its value is empty.
    LoginSession::share().setSession(std::nullopt);
    QVERIFY(ServiceEndpoints::jumpUrl(QStringLiteral("forget_pass"))
                .endsWith(QStringLiteral("&token=")));
}

void tst_LogRedaction::jumpLinkCarriesTheTokenOnlyToTheServicesOwnSite_data()
{
    QTest::addColumn<QString>("webDomain"); // as the service announces it
    QTest::addColumn<bool>("withToken");
    QTest::newRow("the service's host") << "http://127.0.0.1:1/" << true;
    QTest::newRow("the default web address") << "" << true;
    QTest::newRow("another host") << "http://127.0.0.9/" << false;
    QTest::newRow("a local file") << "file:///tmp/" << false;
    // Everything before the @ is user info, so the real host is 127.0.0.9. Comparing only the
    // beginning of the address would wrongly match the service's own.
    QTest::newRow("user info before another host") << "http://127.0.0.1:1@127.0.0.9/" << false;
}

void tst_LogRedaction::jumpLinkCarriesTheTokenOnlyToTheServicesOwnSite()
{
    QFETCH(QString, webDomain);
    QFETCH(bool, withToken);
    QTemporaryDir dir;
    DataDirectory::setPath(dir.path());
    ServiceSettings::install(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/")));
    ServiceAddressStore::helper().reset();
    // An empty column stands for a service that has announced nothing, so the store stays as
    // reset() left it and the default web address applies.
    if (!webDomain.isEmpty()) {
        WebAddresses info;
        info.orv_web_domain = webDomain;
        ServiceAddressStore::helper().setWebAddresses(info);
    }
    LoginSession::share().setSession(QStringLiteral("a-session-id"));
    const QString link = ServiceEndpoints::jumpUrl(QStringLiteral("help"));
    // A link that ends in "&token=" has an empty token, which is expected exactly when the site
    // isn't the service's own.
    QCOMPARE(link.endsWith(QStringLiteral("&token=")), !withToken);
    // Session and addresses are shared by the whole process, so they are cleared for the tests
    // that follow.
    LoginSession::share().setSession(std::nullopt);
    ServiceAddressStore::helper().reset();
}

void tst_LogRedaction::requestLogLinesCarryNoToken()
{
    // The transport's debug lines, switched on, for a request whose URL carries a token.
    QLoggingCategory::setFilterRules(QStringLiteral("orvaneip.network.debug=true"));
    // A message handler is a plain function pointer, so the lambda can't capture anything; a
    // static list can be used without a capture.
    static QStringList lines;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; });
    ApiTransport::share().request<ReplyEnvelope>(
        QStringLiteral("http://127.0.0.1:9/x?token=SECRETTOKEN&page=1"), std::nullopt, {}, {}, {});
    // Put back before the checks, because a failing check returns at once and would leave the
    // handler installed. Only lines written before request() returned are examined.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // With no captured lines the loop below would pass without having checked anything.
    QVERIFY(!lines.isEmpty());
    for (const QString &line : std::as_const(lines))
        QVERIFY2(!line.contains(QStringLiteral("SECRETTOKEN")), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_LogRedaction)
#include "tst_LogRedaction.moc"
