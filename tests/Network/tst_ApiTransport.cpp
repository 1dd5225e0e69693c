// Request signing and answer dispatch, over real HTTP on loopback: the eleven headers in both
// variants, the signature texts, and which one callback each kind of answer reaches.
#include "Network/ApiTransport.h"
#include "Network/LoginSession.h"
#include "Network/ReplyEnvelope.h"
#include "Platform/DataDirectory.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "Storage/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Installed as the service's signing key in initTestCase() and passed to the signature helpers by
// the tests, so a digest computed here can be compared with the one that arrived at the server.
// The MD5 literals in signatureTexts() were taken with this value and would have to be taken again
// if it changed.
const QString Key = QStringLiteral("abcdefghij0123456789");
// Serves two purposes: the route handlers copy these names out of each request, and
// signatureTexts() checks that both header sets contain them. A header added to the protocol has
// to be added here before the tests can see it.
const QList<QByteArray> HeaderNames = {"qs-auth-name", "qs-platform",   "qs-version", "qs-union-id",
                                       "qs-oem",       "qs-session-id", "qs-uid",     "qs-username",
                                       "qs-timestamp", "qs-language",   "qs-sign"};

// What the callbacks of one request saw.
struct Outcome
{
    // The callbacks append to this instead of assigning, so two of them firing for one answer
    // would leave a text such as "successfail" and the comparison would fail.
    QString which; // "success", "fail", "error" or "" for none
    QString code;
    QString msg;
    qint64 ret = -1;
    RequestError error;
};

} // namespace

// Login session, stored settings, service settings and HTTP client are shared by the whole
// process. The fixed parts are therefore set up once in initTestCase(), and init() puts the login
// state back before each test function and each data row.
class tst_ApiTransport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void signatureTexts();
    void timestampIsUnixSeconds();
    void unionIdOfEmptyIdentifier();
    void guestHeadersOnTheWire();
    void sessionHeadersOnTheWire();
    void weChatLoginSignsTheWeChatName();
    void paramsTravelAsJson();
    void dispatch_data();
    void dispatch();
    void refusedTransport();

private:
    Outcome request(const QString &path, const std::optional<QJsonObject> &params = std::nullopt);
    // Usable only once initTestCase() has started the server, because the port is not known
    // before.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }

    // Holds the data directory for the whole run and is deleted with the test object, so the
    // stored settings written by init() do not land in the directory of a real installation.
    QTemporaryDir m_dataDir;
    QHttpServer m_server;
    quint16 m_port = 0;
    // The last request the server saw.
    QHash<QByteArray, QByteArray> m_headers;
    QByteArray m_body;
    QByteArray m_contentType;
};

// Prepares the data directory, the signing key and the server, in that order, before any test
// sends a request. The routes are registered before the server starts to listen.
void tst_ApiTransport::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    DataDirectory::setPath(m_dataDir.path());
    // The generated address is not the one contacted here: request() passes complete URLs built
    // from the port the server really got.
    ServiceSettings settings = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/"));
    settings.signingKey = Key;
    ServiceSettings::install(settings);

    // Every odd answer a service could give, one path each: {status, body}.
    const QList<std::tuple<QString, int, QByteArray>> answers = {
        {"ok", 200, R"({"code":"","msg":"好","ret":0})"},
        {"refused", 200, R"({"code":"pwd_err","msg":"密码错误","ret":1})"},
        {"overtop", 200, R"({"code":"overtop","msg":"设备过多","ret":1})"},
        {"refusedbare", 200, R"({"ret":1})"},
        {"ret2", 200, R"({"code":"x","msg":"y","ret":2})"},
        {"noret", 200, R"({"code":"x","msg":"y"})"},
        {"rettext", 200, R"({"code":"","msg":"","ret":"0"})"},
        {"html", 200, "<html><body>maintenance</body></html>"},
        {"servererror", 500, "<html><body>500</body></html>"},
    };
    for (const auto &[path, status, body] : answers) {
        // Status and body are copied into the handler by init-captures. The handler runs long
        // after this function has returned, when the local list of answers is gone, so references
        // into that list would dangle.
        m_server.route(QLatin1Char('/') + path, [this, status = status,
                                                 body = body](const QHttpServerRequest &request) {
            m_headers.clear();
            for (const QByteArray &name : HeaderNames)
                m_headers.insert(name, request.value(name));
            m_body = request.body();
            m_contentType = request.value("Content-Type");
            // Each answer is labelled as JSON, the HTML pages too. The "html" path therefore
            // arrives with status 200 and a JSON content type, and only its body can show that it
            // is not a record.
            return QHttpServerResponse("application/json", body,
                                       static_cast<QHttpServerResponse::StatusCode>(status));
        });
    }
    // Port 0 lets the system pick a free port, so parallel runs do not collide. listen() returns
    // the chosen port, or 0 when it failed.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_port != 0);
}

// Qt runs this before each test function and each data row, so a session or WeChat flag set by one
// test does not reach the next. The uid and both names are stored even though no session is set; a
// guest request has to leave them out all the same.
void tst_ApiTransport::init()
{
    LoginSession::share().reset();
    Settings::setValue(Settings::Uid, QStringLiteral("1007"));
    Settings::setValue(Settings::UserName, QStringLiteral("alice01"));
    Settings::setValue(Settings::WeChatName, QStringLiteral("微信用户"));
}

// Sends one request through the shared transport, waits for its end and returns what the callbacks
// recorded. Without params no body is sent.
Outcome tst_ApiTransport::request(const QString &path, const std::optional<QJsonObject> &params)
{
    Outcome outcome;
    // The spy is connected before the request is sent, so the signal cannot be missed.
    QSignalSpy done(&HttpClient::shared(), &HttpClient::replyFinished);
    ApiTransport::share().request<ReplyEnvelope>(
        url(path), params,
        [&outcome](const ReplyEnvelope &record) {
            // Only code and ret are copied from the record; msg stays empty on this path even when
            // the answer had one. Optional fields that are absent become an empty text and -1.
            outcome.which += QStringLiteral("success");
            outcome.code = record.code.value_or(QString());
            outcome.ret = record.ret.value_or(-1);
        },
        [&outcome](const QString &code, const QString &msg) {
            outcome.which += QStringLiteral("fail");
            outcome.code = code;
            outcome.msg = msg;
        },
        [&outcome](const RequestError &error) {
            outcome.which += QStringLiteral("error");
            outcome.error = error;
        });
    // wait() runs the event loop, and that is needed here: the server lives in this same thread,
    // so a plain blocking wait would keep it from ever answering.
    if (!done.wait(10000))
        qWarning("no answer from the loopback server");
    // The callbacks run inside the same finished emission; let anything queued settle too.
    QCoreApplication::processEvents();
    return outcome;
}

// The known-answer vector: both signature texts written out by hand and their MD5 taken with
// md5sum, for key "abcdefghij0123456789", timestamp 1766055000 and installation id "install-1".
void tst_ApiTransport::signatureTexts()
{
    const QString unionId = ApiTransport::unionId(QStringLiteral("install-1"));
    QCOMPARE(unionId, QStringLiteral("716c78e5a8c3414b571d1a5e9293d4ed"));

    // The fields stand in alphabetical order of their names, joined by "&", and the key follows
    // the last value with no separator. The guest text has seven fields: session id, uid and
    // username are left out entirely, not signed as empty values.
    const QString guest =
        ApiTransport::guestSignatureText(QStringLiteral("1766055000"), unionId, Key);
    QCOMPARE(guest, QStringLiteral("qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-platform="
                                   "ios&qs-timestamp=1766055000&qs-union-id="
                                   "716c78e5a8c3414b571d1a5e9293d4ed&qs-version=1.0"
                                   "abcdefghij0123456789"));
    // The timestamp and the identifier are passed in, so the digest is fixed and needs neither a
    // server nor the clock.
    const auto guestSet = ApiTransport::guestHeaders(QStringLiteral("1766055000"), unionId, Key);
    QCOMPARE(guestSet.value("qs-sign"), QByteArray("2588a283d63bfcf196c66c9331ef964a"));

    // Mind the order of arguments: this function takes session, timestamp, uid, union id, name,
    // while sessionHeaders() below takes session, uid, name, timestamp, union id. All are strings,
    // so the compiler does not notice a swap; the fixed digests do.
    const QString session = ApiTransport::sessionSignatureText(
        QStringLiteral("sess-42"), QStringLiteral("1766055000"), QStringLiteral("1007"), unionId,
        QStringLiteral("alice01"), Key);
    QCOMPARE(session, QStringLiteral("qs-auth-name=ov&qs-language=cn&qs-oem=orvanedaili&qs-"
                                     "platform=ios&qs-session-id=sess-42&qs-timestamp=1766055000"
                                     "&qs-uid=1007&qs-union-id=716c78e5a8c3414b571d1a5e9293d4ed"
                                     "&qs-username=alice01&qs-version=1.0abcdefghij0123456789"));
    const auto sessionSet = ApiTransport::sessionHeaders(
        QStringLiteral("sess-42"), QStringLiteral("1007"), QStringLiteral("alice01"),
        QStringLiteral("1766055000"), unionId, Key);
    QCOMPARE(sessionSet.value("qs-sign"), QByteArray("f92a5e75fd217f608249170ae32bb0a5"));

    // A WeChat name is signed over its UTF-8 bytes.
    const auto weChatSet = ApiTransport::sessionHeaders(
        QStringLiteral("sess-42"), QStringLiteral("1007"), QStringLiteral("微信用户"),
        QStringLiteral("1766055000"), unionId, Key);
    QCOMPARE(weChatSet.value("qs-sign"), QByteArray("cda84313067f33bba17a0b4b2981b4f2"));
    QCOMPARE(weChatSet.value("qs-username"), QStringLiteral("微信用户").toUtf8());

    // Both variants carry all eleven names. For a guest these are the seven signed fields, the
    // signature, and the three login fields with empty values; for a session, ten signed fields
    // and the signature. The size check rules out extra headers.
    for (const auto *set : {&guestSet, &sessionSet}) {
        QCOMPARE(set->size(), 11);
        for (const QByteArray &name : HeaderNames)
            QVERIFY2(set->contains(name), name.constData());
    }
    QCOMPARE(guestSet.value("qs-session-id"), QByteArray());
    QCOMPARE(guestSet.value("qs-platform"), QByteArray("ios"));
    QCOMPARE(guestSet.value("qs-language"), QByteArray("cn"));
    QCOMPARE(sessionSet.value("qs-uid"), QByteArray("1007"));
}

void tst_ApiTransport::timestampIsUnixSeconds()
{
    // The fraction is cut off, not rounded: 1766055000.987 gives 1766055000, where rounding would
    // give 1766055001.
    QCOMPARE(ApiTransport::timestamp(1766055000.987), QStringLiteral("1766055000"));
    // The clock is read on both sides of the call, so the test holds even when a second passes in
    // between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString now = ApiTransport::timestamp();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(now.size(), 10);
    QVERIFY(now.toLongLong() >= before && now.toLongLong() <= after);
}

void tst_ApiTransport::unionIdOfEmptyIdentifier()
{
    // A null identifier is still hashed, so the header gets a full 32-digit digest and not an
    // empty value.
    QCOMPARE(ApiTransport::unionId(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

// init() has stored a uid and both names but left no session, so the request must go out in the
// guest variant, with the three login headers present and empty.
void tst_ApiTransport::guestHeadersOnTheWire()
{
    const Outcome o = request(QStringLiteral("ok"));
    QCOMPARE(o.which, QStringLiteral("success"));
    QCOMPARE(m_headers.size(), 11);
    for (const char *name : {"qs-session-id", "qs-uid", "qs-username"}) {
        QVERIFY2(m_headers.contains(name), name);
        QCOMPARE(m_headers.value(name), QByteArray());
    }
    QCOMPARE(m_headers.value("qs-union-id"),
             Encryption::md5String(Settings::installationId()).toUtf8());
    QCOMPARE(m_headers.value("qs-oem"), QByteArray("orvanedaili"));
    // The text is rebuilt from the timestamp and identifier that arrived, not from fresh ones,
    // because the clock may have moved on since the request was signed.
    const QString text =
        ApiTransport::guestSignatureText(QString::fromUtf8(m_headers.value("qs-timestamp")),
                                         QString::fromUtf8(m_headers.value("qs-union-id")), Key);
    QVERIFY(!text.contains(QStringLiteral("qs-session-id")));
    QCOMPARE(m_headers.value("qs-sign"), Encryption::md5String(text).toUtf8());
    // The installation identifier is the same on every request.
    const QByteArray unionId = m_headers.value("qs-union-id");
    // The handler overwrites m_headers on each request, so the first identifier had to be copied
    // out before this one.
    request(QStringLiteral("ok"));
    QCOMPARE(m_headers.value("qs-union-id"), unionId);
}

void tst_ApiTransport::sessionHeadersOnTheWire()
{
    // Setting a session is enough to switch to the session variant; uid and username come from the
    // values init() stored.
    LoginSession::share().setSession(QStringLiteral("sess-42"));
    request(QStringLiteral("ok"));
    QCOMPARE(m_headers.value("qs-session-id"), QByteArray("sess-42"));
    QCOMPARE(m_headers.value("qs-uid"), QByteArray("1007"));
    QCOMPARE(m_headers.value("qs-username"), QByteArray("alice01"));
    const QString text = ApiTransport::sessionSignatureText(
        QStringLiteral("sess-42"), QString::fromUtf8(m_headers.value("qs-timestamp")),
        QStringLiteral("1007"), QString::fromUtf8(m_headers.value("qs-union-id")),
        QStringLiteral("alice01"), Key);
    QCOMPARE(m_headers.value("qs-sign"), Encryption::md5String(text).toUtf8());

    // After logout the next request is a guest's again, whatever loginInfo still holds.
    LoginSession::share().setLoginInfo({{QStringLiteral("username"), QStringLiteral("alice01")}});
    LoginSession::share().setSession(std::nullopt);
    // The uid 1007 is still in the stored settings here as well; the missing session alone turns
    // the request into a guest's.
    request(QStringLiteral("ok"));
    QCOMPARE(m_headers.value("qs-session-id"), QByteArray());
    QCOMPARE(m_headers.value("qs-uid"), QByteArray());
}

void tst_ApiTransport::weChatLoginSignsTheWeChatName()
{
    LoginSession::share().setSession(QStringLiteral("sess-42"));
    // The flag changes only which stored name is sent and signed: the WeChat name takes the place
    // of the username, while uid and session stay the same.
    LoginSession::share().setIsWeChatLogin(true);
    request(QStringLiteral("ok"));
    QCOMPARE(QString::fromUtf8(m_headers.value("qs-username")), QStringLiteral("微信用户"));
    const QString text = ApiTransport::sessionSignatureText(
        QStringLiteral("sess-42"), QString::fromUtf8(m_headers.value("qs-timestamp")),
        QStringLiteral("1007"), QString::fromUtf8(m_headers.value("qs-union-id")),
        QStringLiteral("微信用户"), Key);
    QCOMPARE(m_headers.value("qs-sign"), Encryption::md5String(text).toUtf8());
}

void tst_ApiTransport::paramsTravelAsJson()
{
    request(QStringLiteral("ok"), QJsonObject{{QStringLiteral("province"), QStringLiteral("广东")},
                                              {QStringLiteral("page"), 2},
                                              {QStringLiteral("money"), QJsonValue::Null}});
    // Only the beginning is compared, so a charset parameter after the type would not matter.
    QVERIFY(m_contentType.startsWith("application/json"));
    const QJsonObject sent = QJsonDocument::fromJson(m_body).object();
    QCOMPARE(sent.value(QStringLiteral("province")).toString(), QStringLiteral("广东"));
    QCOMPARE(sent.value(QStringLiteral("page")).toInt(), 2);
    // An explicit null has to survive the trip. isNull() is false for a key that is missing, so
    // this also fails if "money" were dropped from the body.
    QVERIFY(sent.value(QStringLiteral("money")).isNull());

    // Without params the body is empty, not an empty JSON object.
    request(QStringLiteral("ok"));
    QVERIFY(m_body.isEmpty());
}

// The path selects one of the canned answers of initTestCase(); the other columns are the Outcome
// expected from it.
void tst_ApiTransport::dispatch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("msg");

    QTest::newRow("ret 0") << "ok"
                           << "success"
                           << ""
                           << "";
    QTest::newRow("ret 1") << "refused"
                           << "fail"
                           << "pwd_err"
                           << "密码错误";
    // The exception among the refusals: ret is 1, yet the success callback gets the record, and
    // the code tells the caller what happened. The server does send a msg, but request() does not
    // copy it on success, hence the empty column.
    QTest::newRow("ret 1 overtop") << "overtop"
                                   << "success"
                                   << "overtop"
                                   << "";
    QTest::newRow("ret 1 without code or msg") << "refusedbare"
                                               << "fail"
                                               << ""
                                               << "";
    // A readable record whose ret is neither 0 nor 1 reaches none of the callbacks. The same holds
    // for the two rows below, where ret is missing or is the text "0": neither counts as 0, and
    // neither is a decoding error.
    QTest::newRow("ret 2") << "ret2"
                           << ""
                           << ""
                           << "";
    QTest::newRow("no ret") << "noret"
                            << ""
                            << ""
                            << "";
    QTest::newRow("ret as text") << "rettext"
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("html page") << "html"
                               << "error"
                               << ""
                               << "";
    // The body is HTML as in the row above, but the status 500 makes this a transport error and
    // not a decoding error; dispatch() checks the kind.
    QTest::newRow("server error") << "servererror"
                                  << "error"
                                  << ""
                                  << "";
}

void tst_ApiTransport::dispatch()
{
    QFETCH(QString, path);
    QFETCH(QString, which);
    QFETCH(QString, code);
    QFETCH(QString, msg);

    const Outcome o = request(path);
    QCOMPARE(o.which, which);
    QCOMPARE(o.code, code);
    QCOMPARE(o.msg, msg);
    if (which == QLatin1String("error"))
        QVERIFY(!o.error.localizedDescription().isEmpty());
    // Both error rows end in the same callback, so the kind is what tells an unreadable body from
    // a failed exchange.
    if (path == QLatin1String("html"))
        QCOMPARE(o.error.kind, RequestError::Decoding);
    if (path == QLatin1String("servererror")) {
        QCOMPARE(o.error.kind, RequestError::Transport);
        QCOMPARE(o.error.httpStatus, 500);
    }
}

// Sends the request itself instead of using request(), whose addresses lead to the running server.
void tst_ApiTransport::refusedTransport()
{
    // A port nobody listens on: the connection is refused at once.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    // The port was free a moment ago because the system had just handed it to the probe; closing
    // the probe leaves it without a listener.
    const quint16 closed = probe.serverPort();
    probe.close();
    QString which;
    RequestError seen;
    QSignalSpy done(&HttpClient::shared(), &HttpClient::replyFinished);
    ApiTransport::share().request<ReplyEnvelope>(
        QStringLiteral("http://127.0.0.1:%1/ok").arg(closed), std::nullopt,
        [&](const ReplyEnvelope &) { which += QStringLiteral("success"); },
        [&](const QString &, const QString &) { which += QStringLiteral("fail"); },
        [&](const RequestError &e) {
            which += QStringLiteral("error");
            seen = e;
        });
    // replyFinished has to come for a failed connection too, or this wait runs out after ten
    // seconds.
    QVERIFY(done.wait(10000));
    QCOMPARE(which, QStringLiteral("error"));
    QCOMPARE(seen.kind, RequestError::Transport);
    QCOMPARE(seen.networkError, QNetworkReply::ConnectionRefusedError);
}

QTEST_GUILESS_MAIN(tst_ApiTransport)
#include "tst_ApiTransport.moc"
