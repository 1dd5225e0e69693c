// The reference service over real loopback HTTP: the signed headers it accepts and refuses,
// sessions, the line catalogue, captcha pairing, SMS binding, QR login, the account check
// and the purchase path.
#include "ServiceClient.h"

#include "Storage/Encryption.h"
#include "devservice/ReferenceService.h"

#include <QDateTime>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// Starts from generated settings so that every field is filled, then pins the four secrets to
// fixed texts. The address here has no port; clients take the real one from the service once it
// listens.
ServiceSettings testSettings()
{
    ServiceSettings s = ServiceSettings::generated(QStringLiteral("http://127.0.0.1/"));
    s.signingKey = QStringLiteral("k3yForSigning0123456");
    s.tokenKey = QStringLiteral("TokenKey12345");
    s.filler = QStringLiteral("FillerText123");
    s.passwordSuffix = QStringLiteral("suffix0001");
    return s;
}

// A missing ret and a ret of another type both give -1, so the text "0" cannot pass for a success.
// Tests that care about the exact type compare the JSON value instead.
int ret(const ServiceClient::Reply &r)
{
    const QJsonValue v = r.json.value(QStringLiteral("ret"));
    return v.isDouble() ? v.toInt() : -1;
}

// Gives an empty text when the code is missing or is not a string, so comparing with "1" also
// proves that the service sends the code as text.
QString code(const ServiceClient::Reply &r)
{
    return r.json.value(QStringLiteral("code")).toString();
}

// Without a payload this is an undefined value; toObject, toArray and the index operator on it
// yield empty results, so a test fails on its comparison and does not crash.
QJsonValue data(const ServiceClient::Reply &r)
{
    return r.json.value(QStringLiteral("ret_data"));
}

// Text that is no IP address, a host name for instance, makes a null QHostAddress, which lies in
// no subnet, so it counts as not on loopback.
bool onLoopback(const QString &address)
{
    return QHostAddress(address).isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
}

} // namespace

// Runs each test against a new service and client pair. Requests go over real HTTP, but the
// service object lives in this process, so a test can also look up what a user would get by other
// means, such as captcha and SMS codes, and can read accounts and the request log directly. Tests
// that need other service options replace the pair themselves.
class tst_ReferenceService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceService> m_service;
    std::unique_ptr<ServiceClient> m_client;
    // Service and clients are built from the same settings, so their signatures agree; a test that
    // wants a wrong key or filler passes its own text.
    ServiceSettings m_settings = testSettings();

    // Logs in anew on each call, so a test should keep the result if its later requests are meant
    // to belong to one session.
    ServiceClientSession demoSession()
    {
        return m_client->login(QStringLiteral("demo01"), QStringLiteral("demo123456"));
    }

private Q_SLOTS:
    // QTest calls this before each test function and again for each data row, so no accounts,
    // orders or odd answers carry over. Listening comes first because the client needs the address
    // with the port that was chosen.
    void init()
    {
        m_service = std::make_unique<ReferenceService>(m_settings);
        QVERIFY(m_service->listen() != 0);
        m_client = std::make_unique<ServiceClient>(m_service->baseAddress(), m_settings.signingKey);
    }

    // The client goes first, so its open connections are closed while the service is still there.
    void cleanup()
    {
        m_client.reset();
        m_service.reset();
    }

    // An empty header name sends the signed set as it is. In the other rows the change is made
    // after signing, yet a changed platform or user id is expected to give header_invalid and not
    // sign: the service has to judge the header values before it compares the signature.
    void signedHeaders_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value"); // "<drop>" removes the header
        QTest::addColumn<qint64>("clockOffset");
        QTest::addColumn<int>("expectedRet");
        QTest::addColumn<QString>("expectedCode");

        QTest::newRow("well signed guest") << QByteArray() << QByteArray() << qint64(0) << 0 << "1";
        // Together with the row at -600 seconds this brackets the tolerance: 120 seconds behind is
        // accepted, 600 behind is not.
        QTest::newRow("two minutes late is fine")
            << QByteArray() << QByteArray() << qint64(-120) << 0 << "1";
        QTest::newRow("bad signature")
            << QByteArray("qs-sign") << QByteArray(32, 'a') << qint64(0) << 1 << "sign";
        // The digits are the right ones and only their case differs, so the row fails if the
        // service compares signatures without regard to case.
        QTest::newRow("upper-case signature")
            << QByteArray("qs-sign") << QByteArray("<upper>") << qint64(0) << 1 << "sign";
        QTest::newRow("stale timestamp")
            << QByteArray() << QByteArray() << qint64(-600) << 1 << "timestamp";
        QTest::newRow("timestamp from the future")
            << QByteArray() << QByteArray() << qint64(900) << 1 << "timestamp";
        QTest::newRow("missing signature")
            << QByteArray("qs-sign") << QByteArray("<drop>") << qint64(0) << 1 << "header_missing";
        // A guest's session id is empty but its header must be present, so the service has to tell
        // an empty header from an absent one.
        QTest::newRow("missing empty session id")
            << QByteArray("qs-session-id") << QByteArray("<drop>") << qint64(0) << 1
            << "header_missing";
        QTest::newRow("other platform")
            << QByteArray("qs-platform") << QByteArray("mac") << qint64(0) << 1 << "header_invalid";
        // The session id stays empty here, and a user id without a session is a contradiction the
        // service refuses.
        QTest::newRow("guest with a user id")
            << QByteArray("qs-uid") << QByteArray("10001") << qint64(0) << 1 << "header_invalid";
        QTest::newRow("union id not an MD5")
            << QByteArray("qs-union-id") << QByteArray("abc") << qint64(0) << 1 << "header_invalid";
    }

    void signedHeaders()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(qint64, clockOffset);
        QFETCH(int, expectedRet);
        QFETCH(QString, expectedCode);

        // The offset goes in before signing, so the signature of a stale request is still correct
        // and only its timestamp can be the reason for the refusal.
        auto headers = m_client->headers({}, QDateTime::currentSecsSinceEpoch() + clockOffset);
        // The two marked values are tested before the plain replacement, otherwise they would be
        // sent as literal header values.
        if (value == "<drop>")
            headers.remove(header);
        else if (value == "<upper>")
            headers[header] = headers.value(header).toUpper();
        else if (!header.isEmpty())
            headers[header] = value;

        const auto r =
            m_client->postWithHeaders(QStringLiteral("api/server/get_province"), {}, headers);
        // Refusals also come with HTTP status 200; the verdict is in ret and code, and a message
        // for the user goes with both outcomes.
        QCOMPARE(r.status, 200);
        QCOMPARE(ret(r), expectedRet);
        QCOMPARE(code(r), expectedCode);
        QVERIFY(!r.json.value(QStringLiteral("msg")).toString().isEmpty());
    }

    // Calls the verifier directly, without a server or ServiceClient, so an error made the same
    // way in the client's signing and the service's checking cannot hide.
    void signatureKnownAnswer()
    {
        // Worked by hand from the rule: the guest text with timestamp 1700000000, the MD5 of
        // the empty installation id as union id, and the key "k3yForSigning0123456".
        const QHash<QByteArray, QByteArray> headers{
            {"qs-auth-name", "ov"},
            {"qs-platform", "ios"},
            {"qs-version", "1.0"},
            {"qs-union-id", "d41d8cd98f00b204e9800998ecf8427e"},
            {"qs-oem", "orvanedaili"},
            {"qs-session-id", ""},
            {"qs-uid", ""},
            {"qs-username", ""},
            {"qs-timestamp", "1700000000"},
            {"qs-language", "cn"},
            {"qs-sign", ""}};
        // The guest text skips the three empty session fields, and qs-sign is no part of it. The
        // key is joined straight to the version, which gives 1.0k3yForSigning0123456.
        QCOMPARE(
            SignatureVerifier::signatureText(headers, false,
                                             QStringLiteral("k3yForSigning0123456")),
            QByteArray(
                "qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform=ios&qs-timestamp="
                "1700000000&qs-union-id=d41d8cd98f00b204e9800998ecf8427e&qs-version=1.0"
                "k3yForSigning0123456"));
        // The session text puts each added field in its alphabetical place: the session id after
        // the platform, the uid after the timestamp and the username after the union id.
        auto session = headers;
        session["qs-session-id"] = "S1";
        session["qs-uid"] = "7";
        session["qs-username"] = "bob";
        QCOMPARE(
            SignatureVerifier::signatureText(session, true, QStringLiteral("K")),
            QByteArray(
                "qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform=ios&qs-session-id=S1"
                "&qs-timestamp=1700000000&qs-uid=7&qs-union-id=d41d8cd98f00b204e9800998ecf8427e"
                "&qs-username=bob&qs-version=1.0K"));
    }

    void loginAndSession()
    {
        // The request itself is well signed, so ret 1 here means the password was refused and not
        // the headers.
        const auto refused =
            m_client->post(QStringLiteral("api/account/login"),
                           {{QStringLiteral("username"), QStringLiteral("demo01")},
                            {QStringLiteral("password"), QStringLiteral("wrong-password")}});
        QCOMPARE(ret(refused), 1);
        QCOMPARE(refused.json.value(QStringLiteral("msg")).toString(),
                 QStringLiteral("用户名或密码错误"));

        const auto r = m_client->post(QStringLiteral("api/account/login"),
                                      {{QStringLiteral("username"), QStringLiteral("demo01")},
                                       {QStringLiteral("password"), QStringLiteral("demo123456")}});
        QCOMPARE(ret(r), 0);
        const QJsonObject payload = data(r).toObject();
        const QJsonObject info = payload.value(QStringLiteral("info")).toObject();
        // These checks are about JSON types as much as values: the id is a number, while is_super
        // is the text "true" and not a boolean.
        QVERIFY(payload.value(QStringLiteral("session_id")).isString());
        QVERIFY(payload.value(QStringLiteral("MAC_UP_VERSION_IN")).isString());
        QVERIFY(info.value(QStringLiteral("id")).isDouble());
        QCOMPARE(info.value(QStringLiteral("username")).toString(), QStringLiteral("demo01"));
        QCOMPARE(info.value(QStringLiteral("phone")).toString(), QStringLiteral("13800138000"));
        QCOMPARE(info.value(QStringLiteral("is_super")).toString(), QStringLiteral("true"));
        QVERIFY(info.value(QStringLiteral("last_time")).toDouble() > 0);

        // Built by hand from the payload to show which parts make a session: the id from ret_data,
        // the numeric account id written as decimal text, and the name that login returned.
        ServiceClientSession s{payload.value(QStringLiteral("session_id")).toString(),
                               QString::number(info.value(QStringLiteral("id")).toInteger()),
                               QStringLiteral("demo01")};
        QCOMPARE(ret(m_client->post(QStringLiteral("api/orv/use_detail"), {}, s)), 0);

        // A session operation needs the session form, and the account it claims.
        const auto asGuest = m_client->post(QStringLiteral("api/orv/use_detail"), {});
        QCOMPARE(code(asGuest), QStringLiteral("timeout"));
        // Only the uid is changed, and post signs the changed value, so the signature holds and
        // the refusal is about the account that the session belongs to.
        ServiceClientSession otherUid = s;
        otherUid.uid = QStringLiteral("10002");
        QCOMPARE(code(m_client->post(QStringLiteral("api/orv/use_detail"), {}, otherUid)),
                 QStringLiteral("identity"));

        // Logout names the session in the body and is also signed with it. Afterwards the same
        // session gets the same timeout code as a guest.
        const auto logout = m_client->post(QStringLiteral("api/client/clear_session"),
                                           {{QStringLiteral("username"), QStringLiteral("demo01")},
                                            {QStringLiteral("session_id"), s.sessionId}},
                                           s);
        QCOMPARE(ret(logout), 0);
        QCOMPARE(code(m_client->post(QStringLiteral("api/orv/use_detail"), {}, s)),
                 QStringLiteral("timeout"));
    }

    // Goes from refused to accepted on purpose: newuser01 can still be registered after the
    // mismatched attempt, so a refusal must not reserve the name.
    void registration()
    {
        auto reg = [this](const QString &user, const QString &pass, const QString &again) {
            return m_client->post(QStringLiteral("api/account/reg"),
                                  {{QStringLiteral("username"), user},
                                   {QStringLiteral("password"), pass},
                                   {QStringLiteral("re_password"), again}});
        };
        QCOMPARE(ret(reg(QStringLiteral("newuser01"), QStringLiteral("abcdef"),
                         QStringLiteral("abcdeg"))),
                 1);
        // Both passwords agree here, so the punctuation in the name is what gets the request
        // refused.
        QCOMPARE(ret(reg(QStringLiteral("!!abc1234"), QStringLiteral("abcdef"),
                         QStringLiteral("abcdef"))),
                 1);
        // Thirty characters must be accepted and kept in full, since the login below uses the same
        // text.
        const QString thirty(30, QLatin1Char('p'));
        QCOMPARE(ret(reg(QStringLiteral("newuser01"), thirty, thirty)), 0);
        QCOMPARE(ret(reg(QStringLiteral("NEWUSER01"), thirty, thirty)),
                 1); // names are unique ignoring case
        const ServiceClientSession s = m_client->login(QStringLiteral("newuser01"), thirty);
        QVERIFY(!s.sessionId.isEmpty());
    }

    // Reads the generated catalogue as a client browses it: the provinces, the cities of each,
    // pages without and with a filter, then a keyword search.
    void linePagingAndSearch()
    {
        const auto provinces =
            data(m_client->post(QStringLiteral("api/server/get_province"), {})).toArray();
        QVERIFY(provinces.size() >= 30);
        int cityCount = 0;
        // Sends one request per province, as the service lists cities only for a given province;
        // the sum over all of them has to reach 300.
        for (const QJsonValue &p : provinces)
            cityCount += int(data(m_client->post(QStringLiteral("api/server/get_city"),
                                                 {{QStringLiteral("province"), p.toString()}}))
                                 .toArray()
                                 .size());
        QVERIFY(cityCount >= 300);

        // Empty province and city texts mean no filter. The helper returns the ret_data object,
        // which holds the total, the page count and the list of lines.
        auto page = [this](const QString &province, const QString &city, int n) {
            return data(m_client->post(QStringLiteral("api/server/get_server_list_mac"),
                                       {{QStringLiteral("province"), province},
                                        {QStringLiteral("city"), city},
                                        {QStringLiteral("page"), n}}))
                .toObject();
        };
        const QJsonObject first = page(QString(), QString(), 1);
        QVERIFY(first.value(QStringLiteral("total")).toInt() >= 3000);
        // Ten lines make a page, so a total of 3000 gives 300 pages. Integer division would drop a
        // partly filled page, so this holds together with the full last page below only when the
        // total is a multiple of ten.
        QCOMPARE(first.value(QStringLiteral("page_sum")).toInt(),
                 first.value(QStringLiteral("total")).toInt() / 10);
        QCOMPARE(first.value(QStringLiteral("now_page")),
                 QJsonValue(QStringLiteral("1"))); // a text, not a number
        const QJsonArray lines = first.value(QStringLiteral("list")).toArray();
        QCOMPARE(lines.size(), 10);
        const QJsonObject line = lines.at(0).toObject();
        QVERIFY(line.value(QStringLiteral("id")).isDouble());
        QVERIFY(line.value(QStringLiteral("load")).isDouble());
        QVERIFY(line.value(QStringLiteral("port")).isString());
        QVERIFY(line.value(QStringLiteral("sort")).isDouble());

        const int lastPage = first.value(QStringLiteral("page_sum")).toInt();
        // The last page is full, and the page after it is an empty list and not an error, so a
        // client may read on until nothing comes back.
        QCOMPARE(
            page(QString(), QString(), lastPage).value(QStringLiteral("list")).toArray().size(),
            10);
        QVERIFY(page(QString(), QString(), lastPage + 1)
                    .value(QStringLiteral("list"))
                    .toArray()
                    .isEmpty());

        // Every address a client may contact is on loopback, and no two lines share one.
        QSet<QString> seen;
        // Samples the catalogue to save time: with 300 pages the loop reads 1, 38, 75 and so on up
        // to 297, which is nine pages or ninety lines.
        for (int n = 1; n <= lastPage; n += 37) {
            for (const QJsonValue &v :
                 page(QString(), QString(), n).value(QStringLiteral("list")).toArray()) {
                const QJsonObject l = v.toObject();
                QVERIFY(onLoopback(l.value(QStringLiteral("ip")).toString()));
                QVERIFY(onLoopback(l.value(QStringLiteral("ip_num")).toString()));
                QVERIFY(onLoopback(l.value(QStringLiteral("domain")).toString()));
                // The check has to come before the insert, or each address would be found as its
                // own duplicate.
                QVERIFY(!seen.contains(l.value(QStringLiteral("ip")).toString()));
                seen.insert(l.value(QStringLiteral("ip")).toString());
            }
        }

        // With only the province given, lines of all its cities count; the next request narrows
        // the same province to one city.
        const QJsonObject guangdong = page(QStringLiteral("广东"), QString(), 1);
        QVERIFY(guangdong.value(QStringLiteral("total")).toInt() >= 90);
        for (const QJsonValue &v : guangdong.value(QStringLiteral("list")).toArray())
            QCOMPARE(v.toObject().value(QStringLiteral("province")).toString(),
                     QStringLiteral("广东"));
        const QJsonObject shenzhen = page(QStringLiteral("广东"), QStringLiteral("深圳"), 1);
        QVERIFY(shenzhen.value(QStringLiteral("total")).toInt() > 0);
        for (const QJsonValue &v : shenzhen.value(QStringLiteral("list")).toArray())
            QCOMPARE(v.toObject().value(QStringLiteral("city")).toString(), QStringLiteral("深圳"));
        // "全部线路" is the browser's "no filter".
        QCOMPARE(page(QStringLiteral("全部线路"), QStringLiteral("全部线路"), 1)
                     .value(QStringLiteral("total")),
                 first.value(QStringLiteral("total")));

        // The search names neither a page nor a province, and page_sum 1 below shows that its hits
        // are presented as a single page.
        const QJsonObject found =
            data(m_client->post(QStringLiteral("api/server/get_server_list_mac"),
                                {{QStringLiteral("keyword"), QStringLiteral("广州")}}))
                .toObject();
        const QJsonArray hits = found.value(QStringLiteral("list")).toArray();
        // Without this check an empty result would let the loop below pass with nothing compared.
        QVERIFY(!hits.isEmpty());
        for (const QJsonValue &v : hits)
            QVERIFY(v.toObject()
                        .value(QStringLiteral("name"))
                        .toString()
                        .contains(QStringLiteral("广州")));
        QCOMPARE(found.value(QStringLiteral("page_sum")).toInt(), 1);
    }

    // The page may come as a JSON number or as decimal text, and in both cases now_page comes back
    // as text. The column holds a QJsonValue so that each row keeps its JSON type on the way to
    // the service.
    void linePageParameter_data()
    {
        QTest::addColumn<QJsonValue>("page");
        QTest::addColumn<QString>("nowPage"); // empty: refused with code "params"

        QTest::newRow("number") << QJsonValue(2) << QStringLiteral("2");
        QTest::newRow("decimal text") << QJsonValue(QStringLiteral("3")) << QStringLiteral("3");
        QTest::newRow("fraction") << QJsonValue(2.5) << QString();
        // Doubles of this size fit no integer type, and converting one in C++ is undefined
        // behaviour, so the service has to check the range before it converts.
        QTest::newRow("beyond every integer") << QJsonValue(1e300) << QString();
        QTest::newRow("far below every integer") << QJsonValue(-1e300) << QString();
        QTest::newRow("text that is no number") << QJsonValue(QStringLiteral("x")) << QString();
    }

    void linePageParameter()
    {
        QFETCH(QJsonValue, page);
        QFETCH(QString, nowPage);
        const auto reply = m_client->post(QStringLiteral("api/server/get_server_list_mac"),
                                          {{QStringLiteral("page"), page}});
        // An empty expectation means refusal, which must be the code params and not a silent fall
        // back to page 1.
        if (nowPage.isEmpty()) {
            QCOMPARE(ret(reply), 1);
            QCOMPARE(code(reply), QStringLiteral("params"));
        } else {
            QCOMPARE(ret(reply), 0);
            QCOMPARE(data(reply).toObject().value(QStringLiteral("now_page")).toString(), nowPage);
        }
        // Line ids at the ends of the integer range name no line.
        QVERIFY(!m_service->lines().line(std::numeric_limits<qint64>::min()));
        QVERIFY(!m_service->lines().line(std::numeric_limits<qint64>::max()));
        // A real id must still be found, which shows that the two refusals above are not due to an
        // empty catalogue.
        QVERIFY(m_service->lines().line(1001));
    }

    // The service ties a captcha to a cookie, and ServiceClient keeps that cookie in its jar. The
    // test reads the right answer from the service by the cookie's value, as no one is there to
    // read the picture.
    void captchaPairsByCookie()
    {
        const ServiceClientSession s = demoSession();
        const auto picture = m_client->get(QStringLiteral("api/account/verify"));
        QCOMPARE(picture.contentType, QByteArray("image/png"));
        QImage image;
        QVERIFY(image.loadFromData(picture.body, "PNG"));
        QCOMPARE(image.size(), QSize(120, 44));
        const QString cookie = m_client->captchaCookie();
        QVERIFY(!cookie.isEmpty());
        const QString answer = m_service->captchaCode(cookie);
        QCOMPARE(answer.size(), 4);

        // Every field but the verify text is fixed and the session s is the same for either
        // client, so a difference in the answer comes from the captcha or the cookie alone.
        auto complain = [&](ServiceClient &client, const QString &verify) {
            return client.post(QStringLiteral("api/ucenter/complain_line"),
                               {{QStringLiteral("line_name"), QStringLiteral("东城")},
                                {QStringLiteral("content"), QStringLiteral("晚上很慢")},
                                {QStringLiteral("line_id"), QStringLiteral("1001")},
                                {QStringLiteral("phone"), QString()},
                                {QStringLiteral("title"), QStringLiteral("连接速度过慢")},
                                {QStringLiteral("verify"), verify}},
                               s);
        };
        // Another client without the cookie cannot use the code it did not get.
        ServiceClient stranger(m_service->baseAddress(), m_settings.signingKey);
        QCOMPARE(code(complain(stranger, answer)), QStringLiteral("verify"));
        // This success also shows that the stranger's failed attempt did not spend the captcha of
        // this client.
        QCOMPARE(ret(complain(*m_client, answer)), 0);
        // Counts what was really stored: of the attempts so far, only the one with the right
        // answer and the right cookie leaves a complaint.
        QCOMPARE(m_service->complaints().size(), 1);
        QCOMPARE(m_service->complaints().constFirst().title, QStringLiteral("连接速度过慢"));
        // Each captcha is good for one request.
        QCOMPARE(code(complain(*m_client, answer)), QStringLiteral("verify"));

        // A wrong answer spends the captcha too; the next picture keeps the cookie.
        m_client->get(QStringLiteral("api/account/verify"));
        QCOMPARE(m_client->captchaCookie(), cookie);
        const QString second = m_service->captchaCode(cookie);
        // With one letter put in front the answer has five characters and is wrong whatever the
        // code is. The right answer sent next must fail as well, because the captcha is already
        // gone.
        QCOMPARE(code(complain(*m_client, QStringLiteral("x") + second)), QStringLiteral("verify"));
        QCOMPARE(code(complain(*m_client, second)), QStringLiteral("verify"));
    }

    // Binds a phone in two steps, first a captcha-protected request that sends an SMS code, then a
    // request that returns the code, and checks which failures use up what.
    void smsAndPhoneBinding()
    {
        const ServiceClientSession guest =
            m_client->login(QStringLiteral("guest01"), QStringLiteral("guest123456"));
        // The spy has to exist before the first request, or it would miss signals and the count of
        // one below would prove nothing.
        QSignalSpy sent(m_service.get(), &ReferenceService::smsSent);
        // Fetches a new picture on every call because a captcha serves one request. The cookie is
        // read after the fetch, since on the first call it does not exist before.
        auto sendCode = [&](const QString &phone) {
            m_client->get(QStringLiteral("api/account/verify"));
            return m_client->post(
                QStringLiteral("api/account/get_code_new"),
                {{QStringLiteral("code"), QStringLiteral("rst_pass")},
                 {QStringLiteral("num"), phone},
                 {QStringLiteral("verify"), m_service->captchaCode(m_client->captchaCookie())}},
                guest);
        };
        // demo01 holds this number already.
        QCOMPARE(code(sendCode(QStringLiteral("13800138000"))), QStringLiteral("phone_used"));
        // This number has ten digits where the accepted one below has eleven, so it is refused as
        // a phone number before anyone could hold it.
        QCOMPARE(code(sendCode(QStringLiteral("1390013900"))), QStringLiteral("phone"));

        QCOMPARE(ret(sendCode(QStringLiteral("13900139000"))), 0);
        // One signal after three requests: the two refused ones must not have sent a message.
        QCOMPARE(sent.size(), 1);
        const QString sms = m_service->lastSmsCode(QStringLiteral("13900139000"));
        QCOMPARE(sms.size(), 6);
        QCOMPARE(sent.at(0).at(1).toString(), sms);

        auto bind = [&](const QString &code) {
            return m_client->post(QStringLiteral("api/account/set_phone"),
                                  {{QStringLiteral("phone"), QStringLiteral("13900139000")},
                                   {QStringLiteral("phone_code"), code}},
                                  guest);
        };
        // Adding one modulo a million always gives a different code of six digits: 000041 becomes
        // 000042, and 999999 wraps to 000000. The padding restores the leading zeros that the
        // number loses.
        const QString wrong =
            QString::number((sms.toInt() + 1) % 1000000).rightJustified(6, QLatin1Char('0'));
        QCOMPARE(code(bind(wrong)), QStringLiteral("phone_code"));
        // Succeeds after the wrong attempt, so one mistyped code does not use up the SMS code.
        QCOMPARE(ret(bind(sms)), 0);
        QCOMPARE(m_service->accounts().findByName(QStringLiteral("guest01"))->phone,
                 QStringLiteral("13900139000"));
        QCOMPARE(code(bind(sms)), QStringLiteral("phone_code")); // spent
        // The account object was checked above; a new login shows that clients see the number too.
        const auto relogin =
            m_client->post(QStringLiteral("api/account/login"),
                           {{QStringLiteral("username"), QStringLiteral("guest01")},
                            {QStringLiteral("password"), QStringLiteral("guest123456")}});
        QCOMPARE(data(relogin)[QStringLiteral("info")][QStringLiteral("phone")].toString(),
                 QStringLiteral("13900139000"));
    }

    // Follows a QR login from the picture to the session. The test confirms the scan on the
    // service object, in place of the phone, while the client polls with sence_id.
    void qrLogin()
    {
        const auto qr = m_client->post(QStringLiteral("api/wx/get_qr"), {});
        QCOMPARE(code(qr), QStringLiteral("1"));
        const QString sence = data(qr)[QStringLiteral("sence_id")].toString();
        const QString imageUrl = data(qr)[QStringLiteral("image_url")].toString();
        QVERIFY(imageUrl.startsWith(m_service->baseAddress()));
        QImage picture;
        // The image address is absolute, but get puts the base in front of its argument, so the
        // base is cut off first.
        QVERIFY(picture.loadFromData(
            m_client->get(imageUrl.mid(m_service->baseAddress().size())).body, "PNG"));

        auto poll = [&] {
            return m_client->post(QStringLiteral("api/wx/scan_qr"),
                                  {{QStringLiteral("sence_id"), sence}});
        };
        const auto waiting = poll();
        // Waiting is a success with code "0", not an error, so a polling client must look at code
        // and not only at ret.
        QCOMPARE(ret(waiting), 0);
        QCOMPARE(code(waiting), QStringLiteral("0"));
        // An unknown account is turned down and the QR code keeps waiting; the next confirmation
        // still works.
        QVERIFY(!m_service->confirmQrScan(sence, QStringLiteral("nobody01")));
        QVERIFY(m_service->confirmQrScan(sence, QStringLiteral("demo01")));

        const auto done = poll();
        QCOMPARE(code(done), QStringLiteral("1"));
        const QJsonObject info = data(done)[QStringLiteral("info")].toObject();
        QCOMPARE(info.value(QStringLiteral("username")).toString(), QStringLiteral("演示用户"));
        // The name comes from the literal that was just compared with the payload. It has to be
        // this one because the username is part of the signed text and is checked against the
        // session.
        const ServiceClientSession wechat{
            data(done)[QStringLiteral("session_id")].toString(),
            QString::number(info.value(QStringLiteral("id")).toInteger()),
            QStringLiteral("演示用户")};
        // A QR session signs with the WeChat name (UTF-8 in the header), not the account name.
        QCOMPARE(ret(m_client->post(QStringLiteral("api/orv/last_order"), {}, wechat)), 0);
        // Session id and uid stay valid and the signature is computed over the new name, which
        // leaves the name itself as the reason for the refusal.
        ServiceClientSession byName = wechat;
        byName.username = QStringLiteral("demo01");
        QCOMPARE(code(m_client->post(QStringLiteral("api/orv/last_order"), {}, byName)),
                 QStringLiteral("identity"));
        // The code logs in once.
        QCOMPARE(code(poll()), QStringLiteral("qr_expired"));
    }

    void qrAutoConfirm()
    {
        ReferenceService::Options options;
        options.qrAutoConfirmAfterPolls = 2;
        // Replaces the service that init started. m_client still points at the old address, so
        // this test talks through a client of its own.
        m_service = std::make_unique<ReferenceService>(m_settings, options);
        QVERIFY(m_service->listen() != 0);
        ServiceClient client(m_service->baseAddress(), m_settings.signingKey);
        const QString sence =
            data(client.post(QStringLiteral("api/wx/get_qr"), {}))[QStringLiteral("sence_id")]
                .toString();
        auto poll = [&] {
            return code(client.post(QStringLiteral("api/wx/scan_qr"),
                                    {{QStringLiteral("sence_id"), sence}}));
        };
        // With the option set to 2, the first poll still waits and the second one finds the login
        // confirmed, with no call to confirmQrScan.
        QCOMPARE(poll(), QStringLiteral("0"));
        QCOMPARE(poll(), QStringLiteral("1"));
    }

    // The check takes a token made from the session id, the token key and the filler. A passed
    // check also changes the address that the lookup reports, so the lookup is read before and
    // after it.
    void accountCheck()
    {
        const ServiceClientSession demo = demoSession();
        auto check = [this](const ServiceClientSession &s, const QString &token) {
            return m_client->post(QStringLiteral("api/account/chk_account_enable"),
                                  {{QStringLiteral("token"), token}}, s);
        };
        // Builds the token from the settings shared with the service; the refusals below change
        // one of the three inputs at a time.
        auto tokenOf = [this](const QString &session) {
            return Encryption::sessionToken(session, m_settings.tokenKey, m_settings.filler);
        };
        // Has to be read before the first check, as that check is what moves the reported address.
        const QString before = m_client->get(QStringLiteral("ip/lookup?time=1.5"))
                                   .json[QStringLiteral("ip")]
                                   .toString();
        const auto allowed = check(demo, tokenOf(demo.sessionId));
        QCOMPARE(ret(allowed), 0);
        QCOMPARE(code(allowed), QStringLiteral("1"));
        QCOMPARE(data(allowed)[QStringLiteral("s_vip")], QJsonValue(true));
        const QJsonObject lookup = m_client->get(QStringLiteral("ip/lookup?time=2.5")).json;
        const QString after = lookup.value(QStringLiteral("ip")).toString();
        QVERIFY(after != before);
        const QHostAddress shown(after);
        // These three blocks are reserved for documentation, so the address shown after the check
        // cannot belong to a real host.
        QVERIFY(shown.isInSubnet(QHostAddress(QStringLiteral("192.0.2.0")), 24) ||
                shown.isInSubnet(QHostAddress(QStringLiteral("198.51.100.0")), 24) ||
                shown.isInSubnet(QHostAddress(QStringLiteral("203.0.113.0")), 24));
        QVERIFY(!lookup.value(QStringLiteral("province")).toString().isEmpty());
        QVERIFY(!lookup.value(QStringLiteral("city")).toString().isEmpty());

        const ServiceClientSession guest =
            m_client->login(QStringLiteral("guest01"), QStringLiteral("guest123456"));
        // An ordinary account passes with the same code as demo01; only s_vip tells them apart,
        // and it is a JSON boolean.
        const auto plain = check(guest, tokenOf(guest.sessionId));
        QCOMPARE(code(plain), QStringLiteral("1"));
        QCOMPARE(data(plain)[QStringLiteral("s_vip")], QJsonValue(false));

        // The token is well formed and its session is alive, but it belongs to the guest while the
        // headers name demo01.
        QCOMPARE(code(check(demo, tokenOf(guest.sessionId))), QStringLiteral("token"));
        // Right session and filler with another key; the request after it has the right key and
        // another filler. Both must give the code token.
        QCOMPARE(code(check(demo, Encryption::sessionToken(demo.sessionId,
                                                           QStringLiteral("OtherKey12345"),
                                                           m_settings.filler))),
                 QStringLiteral("token"));
        QCOMPARE(code(check(demo, Encryption::sessionToken(demo.sessionId, m_settings.tokenKey,
                                                           QStringLiteral("OtherFiller12")))),
                 QStringLiteral("token"));

        // An expired session is a success the client acts on: it asks the user to log in again.
        m_service->expireSessions();
        // The token is the same one that passed before, so the different answer comes from the
        // session's age alone.
        const auto expired = check(demo, tokenOf(demo.sessionId));
        QCOMPARE(ret(expired), 0);
        QCOMPARE(code(expired), QStringLiteral("timeout"));
    }

    // Walks through a purchase: price, order, the two payment pages, confirmation, then the
    // account and the order lists that must reflect it.
    void purchase()
    {
        const ServiceClientSession s = demoSession();
        // Type 1 asks for a price and answers with sum_price, while type 2 creates an order and
        // answers with its number. The numbers and flags are sent as text.
        auto gateway = [&](const QString &type, const QString &pak, const QString &coupon) {
            QJsonObject p{{QStringLiteral("username"), QStringLiteral("demo01")},
                          {QStringLiteral("req_type"), type},
                          {QStringLiteral("pak_id"), pak},
                          {QStringLiteral("exec_type"), QStringLiteral("add_time")},
                          {QStringLiteral("balance_flag"), QStringLiteral("false")},
                          {QStringLiteral("num"), QStringLiteral("1")},
                          {QStringLiteral("terminal_type"), QStringLiteral("ios")},
                          {QStringLiteral("add_terminal"), QStringLiteral("0")},
                          {QStringLiteral("coupon"), coupon}};
            // Creating an order sends money as an explicit JSON null; insert is needed because the
            // field must be there, not left out.
            if (type == QLatin1String("2"))
                p.insert(QStringLiteral("money"), QJsonValue::Null);
            return m_client->post(QStringLiteral("core/bus/gateway"), p, s);
        };
        const QJsonArray packages =
            data(m_client->post(QStringLiteral("api/buy/packages"),
                                {{QStringLiteral("pak_origin"), QStringLiteral("3")}}))
                .toArray();
        QVERIFY(packages.size() >= 3);
        // The description is one text with parts divided by a bar, so a client that splits it
        // depends on this character.
        QVERIFY(packages.at(0)
                    .toObject()
                    .value(QStringLiteral("desc"))
                    .toString()
                    .contains(QLatin1Char('|')));

        // Package 301 costs 30 without a coupon, and the next request shows 25 with ORVANE5.
        QCOMPARE(data(gateway(QStringLiteral("1"), QStringLiteral("301"),
                              QString()))[QStringLiteral("sum_price")]
                     .toInt(),
                 30);
        QCOMPARE(data(gateway(QStringLiteral("1"), QStringLiteral("301"),
                              QStringLiteral("ORVANE5")))[QStringLiteral("sum_price")]
                     .toInt(),
                 25);
        // An unknown coupon is refused, not ignored, so a buyer is not charged the full price
        // unawares.
        QCOMPARE(code(gateway(QStringLiteral("1"), QStringLiteral("301"), QStringLiteral("NOPE"))),
                 QStringLiteral("coupon"));
        QCOMPARE(code(gateway(QStringLiteral("1"), QStringLiteral("999"), QString())),
                 QStringLiteral("package"));

        // This order is used by all the steps that follow; its charge of 65 shows up in the order
        // list further down.
        const auto created =
            gateway(QStringLiteral("2"), QStringLiteral("302"), QStringLiteral("ORVANE10"));
        QCOMPARE(ret(created), 0);
        const QString order = data(created)[QStringLiteral("order")].toString();
        QVERIFY(!order.isEmpty());

        // A plain get without signing headers is enough for this page, because the order number in
        // the query is what identifies the purchase.
        const auto ali = m_client->get(QStringLiteral("api/orv/mac_ali?order=") + order);
        QCOMPARE(ali.status, 200);
        QVERIFY(QString::fromUtf8(ali.body).contains(order));
        // The order number travels in the query although this is a signed post; the signed text
        // covers the headers and not the path, so the signature is unaffected.
        const auto wechat = m_client->post(
            QStringLiteral("core/unionpay/get_qrcode_url_orvane?order=") + order, {}, s);
        const QString qrUrl = data(wechat)[QStringLiteral("url")].toString();
        QVERIFY(qrUrl.startsWith(m_service->baseAddress()));
        QImage qr;
        QVERIFY(
            qr.loadFromData(m_client->get(qrUrl.mid(m_service->baseAddress().size())).body, "PNG"));

        // Copies the number out of the account now, as the confirmation changes the same account
        // and a later read would already include the new time.
        const double hoursBefore =
            m_service->accounts().findByName(QStringLiteral("demo01"))->lastHours;
        const auto paid = m_client->postForm(QStringLiteral("api/orv/pay_confirm"),
                                             "order=" + order.toLatin1() + "&type=ali");
        QCOMPARE(paid.status, 200);
        // The order adds 90 days, which is 90 * 24 = 2160 hours on top of what was left, so
        // remaining time is not lost.
        QCOMPARE(m_service->accounts().findByName(QStringLiteral("demo01"))->lastHours,
                 hoursBefore + 90 * 24);
        // Confirming again gives 409, so one order cannot add its time twice.
        QCOMPARE(
            m_client->postForm(QStringLiteral("api/orv/pay_confirm"), "order=" + order.toLatin1())
                .status,
            409);

        const QJsonArray thisMonth =
            data(m_client->post(QStringLiteral("api/orv/order_list"),
                                {{QStringLiteral("page"), QStringLiteral("1")},
                                 {QStringLiteral("cur_month"), QStringLiteral("1")}},
                                s))
                .toArray();
        // The new order has to be the first entry, so the list puts the latest order on top.
        QCOMPARE(thisMonth.at(0).toObject().value(QStringLiteral("order_id")).toString(), order);
        // The amount is the text "65" and not a number, unlike sum_price in the gateway's answer.
        QCOMPARE(thisMonth.at(0).toObject().value(QStringLiteral("money")).toString(),
                 QStringLiteral("65"));
        const QJsonObject last =
            data(m_client->post(QStringLiteral("api/orv/last_order"), {}, s)).toObject();
        QVERIFY(last.value(QStringLiteral("info")).toString().contains(QStringLiteral("季卡")));
    }

    // Lists malformed or unusual login answers that client code has to cope with. An undefined
    // expectation means that the ret key must be absent altogether, and the last column says
    // whether the body parses as a JSON object.
    void oddAnswers_data()
    {
        // The enum travels as an int, a type that test columns handle without registration, and is
        // cast back in the test.
        QTest::addColumn<int>("odd");
        QTest::addColumn<QJsonValue>("expectedRet");
        QTest::addColumn<bool>("json");
        QTest::newRow("overtop") << int(OddAnswer::Overtop) << QJsonValue(1) << true;
        QTest::newRow("ret 2") << int(OddAnswer::RetTwo) << QJsonValue(2) << true;
        QTest::newRow("no ret") << int(OddAnswer::NoRet) << QJsonValue(QJsonValue::Undefined)
                                << true;
        // The value looks like a success but has the wrong type; ret() would give -1 for it.
        QTest::newRow("ret as text")
            << int(OddAnswer::RetAsText) << QJsonValue(QStringLiteral("0")) << true;
        QTest::newRow("not JSON") << int(OddAnswer::NotJson) << QJsonValue(QJsonValue::Undefined)
                                  << false;
        QTest::newRow("no payload") << int(OddAnswer::NoPayload) << QJsonValue(0) << true;
    }

    void oddAnswers()
    {
        QFETCH(int, odd);
        QFETCH(QJsonValue, expectedRet);
        QFETCH(bool, json);
        // The setting applies to the service object of this row only; init builds a new one for
        // the next row.
        m_service->setOddAnswer(QStringLiteral("api/account/login"), OddAnswer(odd));
        const auto r = m_client->post(QStringLiteral("api/account/login"),
                                      {{QStringLiteral("username"), QStringLiteral("demo01")},
                                       {QStringLiteral("password"), QStringLiteral("demo123456")}});
        QCOMPARE(!r.json.isEmpty(), json);
        // Compares the raw JSON values and not ret(), which would turn the missing ret and the
        // text "0" into the same -1.
        QCOMPARE(r.json.value(QStringLiteral("ret")), expectedRet);
        if (OddAnswer(odd) == OddAnswer::Overtop) {
            QCOMPARE(code(r), QStringLiteral("overtop"));
            QVERIFY(data(r)[QStringLiteral("session_id")]
                        .isString()); // the session is still handed out
        }
        // Here ret is 0 but ret_data is absent, not null or empty, so a client must not take a
        // payload for granted after a success.
        if (OddAnswer(odd) == OddAnswer::NoPayload)
            QVERIFY(!r.json.contains(QStringLiteral("ret_data")));
    }

    // Depends on init having started a new service: the expected log is the complete one, in the
    // order of the requests.
    void requestLogKeepsOrder()
    {
        m_client->post(QStringLiteral("api/account/get_url"), {});
        m_client->post(QStringLiteral("api/server/get_province"), {});
        m_client->get(QStringLiteral("ip/lookup?time=1"));
        // The log holds bare paths, so ip/lookup?time=1 appears as ip/lookup and query values such
        // as tokens stay out of it.
        QCOMPARE(m_service->requestLog(), QStringList({QStringLiteral("api/account/get_url"),
                                                       QStringLiteral("api/server/get_province"),
                                                       QStringLiteral("ip/lookup")}));
        QCOMPARE(m_service->requestCount(QStringLiteral("api/server/get_province")), 1);
        const auto urls =
            data(m_client->post(QStringLiteral("api/account/get_url"), {})).toObject();
        // The web domain is the service's own address with its port, so links that a client builds
        // from it lead back here.
        QCOMPARE(urls.value(QStringLiteral("orv_web_domain")).toString(), m_service->baseAddress());
        QCOMPARE(m_client->post(QStringLiteral("index.php/api/index/check"), {})
                     .json.value(QStringLiteral("ret")),
                 QJsonValue(0));
    }

    // Covers the pages meant for a browser, which need no signing headers: the jump links, the
    // agreement, the start page and the confirmation page behind the QR code.
    void webPages()
    {
        const ServiceClientSession s = demoSession();
        // The jump link carries the token as the client writes it: line breaks removed, not
        // percent-encoded.
        QString token =
            Encryption::sessionToken(s.sessionId, m_settings.tokenKey, m_settings.filler);
        token.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const auto help = m_client->get(
            QStringLiteral("index.php/api/client/jump_url?action=help&token=") + token);
        QCOMPARE(help.status, 200);
        // The page shows the account name, so the service has found the session from the token
        // alone; the next check makes sure that the session id itself is not printed.
        QVERIFY(QString::fromUtf8(help.body).contains(QStringLiteral("当前账户：demo01")));
        QVERIFY(!QString::fromUtf8(help.body).contains(s.sessionId));
        // A user who forgot the password has no session, so this action has to work with an empty
        // token.
        QCOMPARE(
            m_client->get(QStringLiteral("index.php/api/client/jump_url?action=forget_pass&token="))
                .status,
            200);
        // Unknown actions give a real HTTP 404, unlike the signed calls, where a refusal comes
        // with status 200.
        QCOMPARE(
            m_client->get(QStringLiteral("index.php/api/client/jump_url?action=nothing")).status,
            404);
        QCOMPARE(m_client->get(QStringLiteral("web/agreement")).status, 200);
        QCOMPARE(m_client->get(QString()).status, 200);

        // The QR code's confirmation page takes a form; its password may hold a space ("+").
        const QString spaced = QStringLiteral("pass word 1");
        QCOMPARE(ret(m_client->post(QStringLiteral("api/account/reg"),
                                    {{QStringLiteral("username"), QStringLiteral("spacey01")},
                                     {QStringLiteral("password"), spaced},
                                     {QStringLiteral("re_password"), spaced}})),
                 0);
        const QString sence =
            data(m_client->post(QStringLiteral("api/wx/get_qr"), {}))[QStringLiteral("sence_id")]
                .toString();
        QVERIFY(QString::fromUtf8(
                    m_client->get(QStringLiteral("api/wx/confirm?sence_id=") + sence).body)
                    .contains(sence));
        // Form encoding writes a space as a plus sign, so pass+word+1 has to be read as "pass word
        // 1"; without that decoding the password would not match.
        const auto confirmed = m_client->postForm(QStringLiteral("api/wx/confirm"),
                                                  "sence_id=" + sence.toLatin1() +
                                                      "&username=spacey01&password=pass+word+1");
        QVERIFY(QString::fromUtf8(confirmed.body).contains(QStringLiteral("已确认登录")));
        // Polling shows that the page really confirmed the login and did not just say so.
        QCOMPARE(code(m_client->post(QStringLiteral("api/wx/scan_qr"),
                                     {{QStringLiteral("sence_id"), sence}})),
                 QStringLiteral("1"));
    }

    void seedDecidesTheCatalogue()
    {
        // Two catalogues share a seed and the third has another one, so the loop can test
        // repeatability and variation together.
        const LineCatalogue a(7), b(7), c(8);
        QCOMPARE(a.lines().size(), size_t(LineCatalogue::kLineCount));
        bool differs = false;
        for (size_t i = 0; i < a.lines().size(); ++i) {
            QCOMPARE(a.lines()[i].load, b.lines()[i].load);
            QCOMPARE(a.lines()[i].ip, c.lines()[i].ip); // addresses do not depend on the seed
            // Single lines may have equal loads under both seeds by chance, so the loop only notes
            // whether some line differs.
            differs = differs || a.lines()[i].load != c.lines()[i].load;
        }
        QVERIFY(differs);
    }

    // Replaces the generated catalogue by listed servers and checks each way to reach a line:
    // paging, province, keyword and random choice.
    void servedLinesReplaceTheCatalogue()
    {
        // Two real servers; requests from this test come from 127.0.0.1, so the service sees
        // them as coming through the first line's tunnel.
        ReferenceService::Options options;
        QString why;
        // The text mixes a comment, an empty row, an indented row and a row with no name; just the
        // two addresses may come out as lines.
        const auto served = LineCatalogue::parseServedLines(
            QStringLiteral("# the test's responders\n127.0.0.1 本地线路\n\n  198.51.100.12\n"),
            &why);
        QVERIFY2(served, qPrintable(why));
        options.servedLines = *served;
        // The new service exists before the old one is destroyed, and it has an address of its
        // own, so the client has to be rebuilt after listen as well.
        m_service = std::make_unique<ReferenceService>(m_settings, options);
        QVERIFY(m_service->listen() != 0);
        m_client = std::make_unique<ServiceClient>(m_service->baseAddress(), m_settings.signingKey);

        const QJsonObject all =
            data(m_client->post(QStringLiteral("api/server/get_server_list_mac"),
                                {{QStringLiteral("page"), 1}}))
                .toObject();
        // Exactly the two listed lines remain; the generated ones do not stay behind them.
        QCOMPARE(all.value(QStringLiteral("total")).toInt(), 2);
        const QJsonArray list = all.value(QStringLiteral("list")).toArray();
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("ip_num")).toString(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("本地线路"));
        QCOMPARE(list.at(1).toObject().value(QStringLiteral("ip")).toString(),
                 QStringLiteral("198.51.100.12"));
        // This row of the file gave no name, so the catalogue has to supply one.
        QVERIFY(!list.at(1).toObject().value(QStringLiteral("name")).toString().isEmpty());
        // Only the provinces and cities of the served lines are offered, and they find them.
        const QJsonArray provinces =
            data(m_client->post(QStringLiteral("api/server/get_province"), {})).toArray();
        // Two lines may fall into the same province, so one or two provinces are both right; the
        // sum below counts each line once either way.
        QVERIFY(provinces.size() >= 1 && provinces.size() <= 2);
        int found = 0;
        for (const QJsonValue &p : provinces)
            found += data(m_client->post(QStringLiteral("api/server/get_server_list_mac"),
                                         {{QStringLiteral("province"), p.toString()}}))
                         .toObject()
                         .value(QStringLiteral("total"))
                         .toInt();
        QCOMPARE(found, 2);
        // The keyword is an address here, so the search has to look at more than the names.
        QCOMPARE(
            data(m_client->post(QStringLiteral("api/server/get_server_list_mac"),
                                {{QStringLiteral("keyword"), QStringLiteral("198.51.100.12")}}))
                .toObject()
                .value(QStringLiteral("total"))
                .toInt(),
            1);

        // The random line never is the one the request came through, however often asked.
        const ServiceClientSession demo = demoSession();
        for (int i = 0; i < 4; ++i) {
            const auto random =
                m_client->post(QStringLiteral("api/server/get_rand_srv"),
                               {{QStringLiteral("session_id"), demo.sessionId}}, demo);
            QCOMPARE(data(random)[QStringLiteral("ip")].toString(),
                     QStringLiteral("198.51.100.12"));
        }
    }

    void servedLinesFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QStringList>("addresses");
        // The first blank ends the address and the rest is the name, which may contain blanks
        // itself. The second address is IPv6, so both families are accepted.
        QTest::newRow("names and comments")
            << "198.51.100.11 线路 一\n# not a line\n2001:db8::12\n"
            << QString()
            << QStringList{QStringLiteral("198.51.100.11"), QStringLiteral("2001:db8::12")};
        // A tab separates as well as a space does, and the carriage return must not become part of
        // an address or a name.
        QTest::newRow("tabs and CRLF")
            << "198.51.100.11\tA\r\n198.51.100.12\r\n"
            << QString()
            << QStringList{QStringLiteral("198.51.100.11"), QStringLiteral("198.51.100.12")};
        QTest::newRow("a name, not an address") << "vpn.example.com\n"
                                                << "row 1: not an IP address" << QStringList();
        // Both rows are the same IPv6 address, so the parser has to compare addresses and not
        // their spelling; the message gives the short lower-case form.
        QTest::newRow("repeated in another spelling")
            << "2001:db8::12\n2001:DB8:0::12\n"
            << "row 2: 2001:db8::12 is listed twice" << QStringList();
        // A file that lists nothing is refused, because it would leave the service without a line
        // to offer.
        QTest::newRow("nothing but comments") << "# none\n\n"
                                              << "no line is listed" << QStringList();
    }

    void servedLinesFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QStringList, addresses);
        QString why;
        const auto lines = LineCatalogue::parseServedLines(text, &why);
        if (!error.isEmpty()) {
            QVERIFY(!lines);
            // Compares only the beginning, because a message may go on with the offending text
            // after a colon.
            QVERIFY2(why.startsWith(error), qPrintable(why));
            return;
        }
        QVERIFY2(lines, qPrintable(why));
        QStringList got;
        for (const LineCatalogue::ServedLine &l : *lines)
            got << l.address;
        QCOMPARE(got, addresses);
        // Only the first row's text contains this word, so the check on the name, including its
        // inner space, runs for that row alone.
        if (text.contains(QStringLiteral("线路")))
            QCOMPARE(lines->first().name, QStringLiteral("线路 一"));
    }

    // Uses the catalogue without a service, so the test decides which caller address each choice
    // sees.
    void servedLinesAreTakenInTurn()
    {
        LineCatalogue catalogue(3);
        catalogue.serveOnly({{QStringLiteral("198.51.100.11"), QString()},
                             {QStringLiteral("198.51.100.12"), QString()},
                             {QStringLiteral("198.51.100.13"), QString()}});
        QCOMPARE(catalogue.lines().size(), size_t(3));
        // Ids start at 1001 in the order given, so 1003 is the third line and 1004 is the first id
        // that names none.
        QCOMPARE(catalogue.line(1003)->ip, QStringLiteral("198.51.100.13"));
        QVERIFY(!catalogue.line(1004));
        // From outside any line: each in turn; from a line's tunnel: past that line.
        QStringList picks;
        // Three callers from outside get 11, 12 and 13 as the last number. The turn is then back
        // at 11, which the caller from 11 must skip, so it gets 12. The first caller from 12 gets
        // 13, and the second gets 11 as the turn wraps round.
        for (const QString &caller :
             {QString(), QString(), QString(), QStringLiteral("198.51.100.11"),
              QStringLiteral("198.51.100.12"), QStringLiteral("198.51.100.12")})
            picks << catalogue.randomLine(caller)->ipNum;
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(picks,
                 (QStringList{QStringLiteral("198.51.100.11"), QStringLiteral("198.51.100.12"),
                              QStringLiteral("198.51.100.13"), QStringLiteral("198.51.100.12"),
                              QStringLiteral("198.51.100.13"), QStringLiteral("198.51.100.11")}));
        // A single line is the answer even to its own tunnel.
        LineCatalogue one(3);
        // Skipping the caller's own line would leave nothing to return here, so the rule gives way
        // when there is a single line.
        one.serveOnly({{QStringLiteral("198.51.100.11"), QString()}});
        QCOMPARE(one.randomLine(QStringLiteral("198.51.100.11"))->ipNum,
                 QStringLiteral("198.51.100.11"));
    }

    void lookupReportsPeer()
    {
        ReferenceService::Options options;
        // With this option the lookup answers with the address the request came from, which is
        // loopback for this test, in place of an address made up for the account.
        options.lookupReportsPeer = true;
        m_service = std::make_unique<ReferenceService>(m_settings, options);
        QVERIFY(m_service->listen() != 0);
        // Made after listen, since init's client still holds the address of the service that was
        // replaced.
        ServiceClient client(m_service->baseAddress(), m_settings.signingKey);
        QCOMPARE(client.get(QStringLiteral("ip/lookup?time=5"))
                     .json.value(QStringLiteral("ip"))
                     .toString(),
                 QStringLiteral("127.0.0.1"));
    }
};

// Provides a core application without a GUI, enough for the event loop that networking needs;
// QImage can decode the PNG answers without a window system.
QTEST_GUILESS_MAIN(tst_ReferenceService)
#include "tst_ReferenceService.moc"
