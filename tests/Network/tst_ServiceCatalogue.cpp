// Every operation of the service catalogue sent with its parameter set and answered by the
// reference service: the parameters are the ones the service reads, and each answer maps onto
// the record the operation answers with.
#include "Client/LoginClient.h"
#include "Network/ApiTransport.h"
#include "Network/CreatedOrderReply.h"
#include "Network/LineListReply.h"
#include "Network/LoginReply.h"
#include "Network/LoginSession.h"
#include "Network/OrderListReply.h"
#include "Network/PackageListReply.h"
#include "Network/PriceReply.h"
#include "Network/RandomLineReply.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Network/ServiceParameters.h"
#include "Network/WeChatLoginCodeReply.h"
#include "Network/WeChatPayReply.h"
#include "Network/WebAddressesReply.h"
#include "Platform/DataDirectory.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "devservice/ReferenceService.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Drives the client's request layer against a ReferenceService that the test starts itself, over
// HTTP on the loopback network. initTestCase points the address store at that service; after that
// each test goes through send, which folds the transport's callbacks into one Answer, or through
// get, which returns a raw response for images and pages. The login session, the address store and
// the service's captcha, SMS and complaint state are shared by the whole run. A test that needs an
// account therefore logs in itself, and multi-step tests feed values from one answer into the next
// request.
template <typename Record> struct Answer
{
    // Stays empty when no callback arrives in time, so a comparison with "success" fails on a
    // timeout as well.
    QString which; // "success", "fail", "error", "none"
    // Filled on "success" only; for the other outcomes it is a default-constructed record.
    Record record;
    // Comes from the record on "success", empty if the record has none, and from the callback on
    // "fail"; "error" and "none" leave it empty.
    QString code;
    QString msg;
};

} // namespace

class tst_ServiceCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void webAddresses();
    void captchaImages();
    void phoneBinding();
    void lineListsAndComplaint();
    void randomLine();
    void purchase();
    void records();
    void weChatQrLogin();
    void healthCheck();
    void jumpLinkNamesTheAccount();

private:
    // Takes a finished URL, for requests that carry their values in the query string; std::nullopt
    // stands for an operation without a parameter set.
    template <typename Record>
    Answer<Record> send(const QString &url, const std::optional<QJsonObject> &params);
    // Chosen when the argument is a plain path constant; the URL is built anew on each call and
    // handed to the overload above.
    template <typename Record>
    Answer<Record> send(const char *path, const std::optional<QJsonObject> &params)
    {
        return send<Record>(ServiceEndpoints::url(path), params);
    }
    HttpResponse get(const QString &url, bool post = false);
    void loginAs(const QString &user, const QString &password);

    // Declared before m_service so that it is destroyed after it: the directory still exists while
    // the service shuts down.
    QTemporaryDir m_dataDir;
    std::unique_ptr<ReferenceService> m_service;
};

// Qt Test runs this once before the first test and runs no test if a check in it fails.
void tst_ServiceCatalogue::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // Comes before the settings and the stores are touched, so they already see the temporary
    // directory.
    DataDirectory::setPath(m_dataDir.path());
    // The address in here is a placeholder that setServiceAddress replaces below. The client and
    // the service get the same settings object, so both sides work from the same generated values.
    const ServiceSettings settings =
        ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    ServiceSettings::install(settings);
    m_service = std::make_unique<ReferenceService>(settings);
    // The base address is read only after listen() has succeeded.
    QVERIFY(m_service->listen() != 0);
    ServiceAddressStore::helper().setServiceAddress(m_service->baseAddress());
}

// Turns the asynchronous request into a blocking call. Each of the four callbacks writes its own
// name into which, and the loop below ends as soon as one has done so.
template <typename Record>
Answer<Record> tst_ServiceCatalogue::send(const QString &url,
                                          const std::optional<QJsonObject> &params)
{
    Answer<Record> a;
    ApiTransport::share().request<Record>(
        url, params,
        [&a](const Record &r) {
            a.which = QStringLiteral("success");
            a.record = r;
            a.code = r.code.value_or(QString());
        },
        [&a](const QString &code, const QString &msg) {
            a.which = QStringLiteral("fail");
            a.code = code;
            a.msg = msg;
        },
        [&a](const RequestError &e) {
            // A RequestError is kept apart from "fail", which is an answer with a code and a
            // message; here only the description is kept.
            a.which = QStringLiteral("error");
            a.msg = e.localizedDescription();
        },
        [&a](const Record &) { a.which = QStringLiteral("none"); });
    // At most 200 waits of 25 ms, about 5 seconds. qWait keeps processing events, which the
    // callbacks need in order to arrive.
    for (int i = 0; i < 200 && a.which.isEmpty(); ++i)
        QTest::qWait(25);
    return a;
}

// Goes to HttpClient directly, past ApiTransport, because the images and pages read here are not
// reply records.
HttpResponse tst_ServiceCatalogue::get(const QString &url, bool post)
{
    // Empty means not answered yet, so a response that reports an error also ends the wait.
    std::optional<HttpResponse> response;
    auto done = [&response](const HttpResponse &r) { response = r; };
    if (post)
        HttpClient::shared().postEmpty(QUrl(url), {}, done);
    else
        HttpClient::shared().get(QUrl(url), {}, done);
    for (int i = 0; i < 200 && !response; ++i)
        QTest::qWait(25);
    // After a timeout the caller gets a default-constructed response.
    return response.value_or(HttpResponse());
}

// Logs in with a password through LoginClient and waits for the outcome; the requests that follow
// in the test run under this account.
void tst_ServiceCatalogue::loginAs(const QString &user, const QString &password)
{
    bool done = false;
    // The session object is shared by all tests, so the login kind is set explicitly before each
    // password login.
    LoginSession::share().setIsWeChatLogin(false);
    LoginClient::share().login(user, password, [&done](const AccountResult &r) {
        // Any outcome other than Succeeded leaves done false and therefore shows up as a timeout
        // after 5 seconds.
        done = r.outcome == AccountResult::Succeeded;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
}

void tst_ServiceCatalogue::webAddresses()
{
    const auto a = send<WebAddressesReply>(ServiceEndpoints::GetUrl, std::nullopt);
    QCOMPARE(a.which, QStringLiteral("success"));
    // The domain has to be a loopback address, which shows that the answer came from the service
    // started here.
    QVERIFY(a.record.ret_data->orv_web_domain->startsWith(QStringLiteral("http://127.")));
    // Checks only that the field is present, not its value.
    QVERIFY(a.record.ret_data->orv_agreement_url);
}

void tst_ServiceCatalogue::captchaImages()
{
    // The complaint and phone screens load it with a plain GET; registration posts for it.
    for (const bool post : {false, true}) {
        const HttpResponse image = get(ServiceEndpoints::url(ServiceEndpoints::Verify), post);
        QVERIFY2(image.ok(), qPrintable(image.errorString));
        // These are the first four bytes of the PNG signature. The hex escape ends before the P,
        // which is no hex digit.
        QVERIFY(image.body.startsWith("\x89PNG"));
    }
}

// Walks the chain in its order: the captcha allows the SMS code to be requested, and the SMS code
// allows the phone to be bound.
void tst_ServiceCatalogue::phoneBinding()
{
    loginAs(QStringLiteral("guest01"), QStringLiteral("guest123456"));
    const QString phone = QStringLiteral("13900001111");
    // The captcha is paired with this client by its cookie.
    QVERIFY(get(ServiceEndpoints::url(ServiceEndpoints::Verify)).ok());
    // The picture is not decoded; the service tells the test which code it drew.
    const QString captcha = m_service->lastCaptchaCode();
    QVERIFY(!captcha.isEmpty());

    // A wrong captcha has to come back as a refusal by the service, "fail", and not as a transport
    // "error".
    const auto wrong = send<ReplyEnvelope>(
        ServiceEndpoints::GetCodeNew, ServiceParameters::smsCode(phone, QStringLiteral("0000x")));
    QCOMPARE(wrong.which, QStringLiteral("fail"));

    // Fetches a new captcha after the refused attempt, and the code is read again from the service
    // below.
    QVERIFY(get(ServiceEndpoints::url(ServiceEndpoints::Verify)).ok());
    const auto sms =
        send<ReplyEnvelope>(ServiceEndpoints::GetCodeNew,
                            ServiceParameters::smsCode(phone, m_service->lastCaptchaCode()));
    QCOMPARE(sms.which, QStringLiteral("success"));
    const QString code = m_service->lastSmsCode(phone);
    QVERIFY(!code.isEmpty());

    const auto bound =
        send<ReplyEnvelope>(ServiceEndpoints::SetPhone, ServiceParameters::setPhone(phone, code));
    QCOMPARE(bound.which, QStringLiteral("success"));
}

void tst_ServiceCatalogue::lineListsAndComplaint()
{
    loginAs(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    const auto page =
        send<LineListReply>(ServiceEndpoints::GetServerList,
                            ServiceParameters::lineList(QStringLiteral("广东"), QString(), 1));
    QCOMPARE(page.which, QStringLiteral("success"));
    // first() needs a non-empty list, so the service must hold at least one line for this
    // province.
    const ServiceLine line = page.record.ret_data->list->first();
    QCOMPARE(*line.province, QStringLiteral("广东"));

    // Searches for a name taken from the page above, so at least that line has to be found.
    const auto search = send<LineListReply>(ServiceEndpoints::GetServerList,
                                            ServiceParameters::lineSearch(*line.name));
    QCOMPARE(search.which, QStringLiteral("success"));
    QVERIFY(!search.record.ret_data->list->isEmpty());

    // The complaint carries a captcha code too, so a captcha is fetched right before it.
    QVERIFY(get(ServiceEndpoints::url(ServiceEndpoints::Verify)).ok());
    const auto complaint = send<ReplyEnvelope>(
        ServiceEndpoints::ComplainLine,
        ServiceParameters::complaint(*line.name, QStringLiteral("连接后速度很慢，经常断线"),
                                     line.id->toText(), QStringLiteral("13800138000"),
                                     QStringLiteral("连接速度过慢"), m_service->lastCaptchaCode()));
    QCOMPARE(complaint.which, QStringLiteral("success"));
    // Exactly one holds because no other test in this class files a complaint.
    QCOMPARE(m_service->complaints().size(), 1);
    // The id was sent as text and is compared as a number, so it has to survive the conversion on
    // the way.
    QCOMPARE(m_service->complaints().first().lineId, line.id->toInteger());
}

void tst_ServiceCatalogue::randomLine()
{
    loginAs(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    const auto a =
        send<RandomLineReply>(ServiceEndpoints::GetRandomServer, ServiceParameters::randomLine());
    QCOMPARE(a.which, QStringLiteral("success"));
    // Which line comes back is not fixed, so only the loopback prefix is checked.
    QVERIFY(a.record.ret_data->ip->startsWith(QStringLiteral("127.")));
}

// Follows one purchase through: the package id feeds the price query and the order, and the order
// id feeds both payment requests.
void tst_ServiceCatalogue::purchase()
{
    loginAs(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    const auto packages =
        send<PackageListReply>(ServiceEndpoints::Packages, ServiceParameters::packages());
    QCOMPARE(packages.which, QStringLiteral("success"));
    const QString pakId = packages.record.ret_data->first().id->toText();

    const auto price = send<PriceReply>(ServiceEndpoints::Gateway,
                                        ServiceParameters::priceQuery(pakId, QString()));
    QCOMPARE(price.which, QStringLiteral("success"));
    QVERIFY(price.record.ret_data->sum_price->toInteger() > 0);

    // The checkout's amount text ("¥29") is no integer: money travels as null.
    const QJsonObject orderParams =
        ServiceParameters::orderCreation(pakId, QString(), QStringLiteral("¥29"));
    QVERIFY(orderParams.value(QStringLiteral("money")).isNull());
    // A decimal amount is refused like the one with the currency sign: "29.5" gives null, while
    // "29" below gives the JSON number 29.
    QCOMPARE(ServiceParameters::orderCreation(pakId, QString(), QStringLiteral("29.5"))
                 .value(QStringLiteral("money")),
             QJsonValue(QJsonValue::Null));
    QCOMPARE(ServiceParameters::orderCreation(pakId, QString(), QStringLiteral("29"))
                 .value(QStringLiteral("money")),
             QJsonValue(29));
    // The flag travels as the text "false"; a JSON boolean would not compare equal.
    QCOMPARE(orderParams.value(QStringLiteral("balance_flag")),
             QJsonValue(QStringLiteral("false")));
    // Uses the same endpoint as the price query; the parameter set tells the two apart. This order
    // is sent with money as null.
    const auto order = send<CreatedOrderReply>(ServiceEndpoints::Gateway, orderParams);
    QCOMPARE(order.which, QStringLiteral("success"));
    const QString orderId = *order.record.ret_data->order;

    // The order id sits in the query string, so there is no parameter set.
    const auto wechat = send<WeChatPayReply>(ServiceEndpoints::url(ServiceEndpoints::WeChatPay) +
                                                 QStringLiteral("?order=") + orderId,
                                             std::nullopt);
    QCOMPARE(wechat.which, QStringLiteral("success"));
    QVERIFY(!wechat.record.ret_data->url->isEmpty());

    // The Alipay page is only opened in the browser; it is there.
    QVERIFY(
        get(ServiceEndpoints::url(ServiceEndpoints::AliPay) + QStringLiteral("?order=") + orderId)
            .ok());
}

void tst_ServiceCatalogue::records()
{
    loginAs(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    for (const bool thisMonth : {true, false}) {
        const auto orders = send<OrderListReply>(ServiceEndpoints::OrderList,
                                                 ServiceParameters::orderList(thisMonth));
        QCOMPARE(orders.which, QStringLiteral("success"));
        // Asks only that the list is present; it may be empty.
        QVERIFY(orders.record.ret_data);
    }
    const auto usage = send<ReplyEnvelope>(ServiceEndpoints::UseList,
                                           ServiceParameters::useList(QStringLiteral("1")));
    QCOMPARE(usage.which, QStringLiteral("success"));
}

void tst_ServiceCatalogue::weChatQrLogin()
{
    // Drops the login left by an earlier test, so the QR login starts without one.
    LoginSession::share().reset();
    const auto qr = send<WeChatLoginCodeReply>(ServiceEndpoints::WeChatQr, std::nullopt);
    QCOMPARE(qr.which, QStringLiteral("success"));
    const QString sence = *qr.record.ret_data->sence_id;
    QVERIFY(get(*qr.record.ret_data->image_url).body.startsWith("\x89PNG"));

    // Polling before the scan is a "success" without a session_id. Missing data counts as waiting
    // too, since value_or then yields a null value whose toObject() is empty.
    const auto waiting =
        send<LoginReply>(ServiceEndpoints::WeChatScan, ServiceParameters::scanQr(sence));
    QCOMPARE(waiting.which, QStringLiteral("success"));
    QVERIFY(!waiting.record.ret_data.value_or(QJsonValue())
                 .toObject()
                 .contains(QStringLiteral("session_id")));

    // Takes the place of the phone: the service is told directly that demo01 has scanned this
    // code.
    QVERIFY(m_service->confirmQrScan(sence, QStringLiteral("demo01")));
    // The same request as before the scan; now the answer has to carry the session.
    const auto scanned =
        send<LoginReply>(ServiceEndpoints::WeChatScan, ServiceParameters::scanQr(sence));
    QCOMPARE(scanned.which, QStringLiteral("success"));
    QVERIFY(scanned.record.ret_data->toObject().value(QStringLiteral("session_id")).isString());
}

void tst_ServiceCatalogue::healthCheck()
{
    const auto a = send<ReplyEnvelope>(ServiceEndpoints::HealthCheck, std::nullopt);
    QCOMPARE(a.which, QStringLiteral("success"));
}

void tst_ServiceCatalogue::jumpLinkNamesTheAccount()
{
    loginAs(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    const auto init = send<WebAddressesReply>(ServiceEndpoints::GetUrl, std::nullopt);
    QCOMPARE(init.which, QStringLiteral("success"));
    // Has to come before jumpUrl, whose link is expected to start with the domain stored here.
    ServiceAddressStore::helper().setWebAddresses(init.record.ret_data);
    const QString link = ServiceEndpoints::jumpUrl(QStringLiteral("help"));
    QVERIFY(link.startsWith(*init.record.ret_data->orv_web_domain));
    // The service reads the session out of the link's token.
    const HttpResponse page = get(link);
    QVERIFY2(page.ok(), qPrintable(page.errorString));
    QVERIFY(QString::fromUtf8(page.body).contains(QStringLiteral("demo01")));
}

QTEST_GUILESS_MAIN(tst_ServiceCatalogue)
#include "tst_ServiceCatalogue.moc"
