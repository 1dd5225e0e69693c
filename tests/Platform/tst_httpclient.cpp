// The HTTP session on real loopback exchanges: what each kind of request puts on the wire, the
// raw answer handed back on the main thread, and the bounds of an exchange: the transfer
// time-out ending a silent one, the total deadline a trickling one, the size limit an endless
// one, and redirects followed only to the same scheme, host and port; a change of the network
// path ending every connection opened before it, and pinned hosts reached without a lookup.
#include "../Discovery/LoopbackHost.h"
#include "Platform/HttpClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Drives the HTTP client against loopback hosts that write each request they receive into a shared
// log, so a test can compare both ends: what went over the wire and what the completion was given.
// A test picks the host's answer or mode, starts a request with recordInto() on a Completed, spins
// the event loop until its call count reaches one and then checks. The count, rather than a flag,
// also reveals a completion that runs twice. The silent, trickling and endless modes each provoke
// one bound of an exchange. The same-origin rule alone is checked without a network.
struct Completed
{
    int calls = 0;
    bool onMainThread = false;
    HttpResponse response;
};

// The returned callback holds a reference, so the record has to outlive the request; the response
// is copied into it because the argument is itself only a reference.
HttpClient::Completion recordInto(Completed &done)
{
    return [&done](const HttpResponse &response) {
        ++done.calls;
        done.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        done.response = response;
    };
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestKindsOnTheWire_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("JSON") << "json"
                              << "POST" << QByteArray("application/json")
                              << QByteArray(R"({"page":2,"province":"广东"})");
        // No parameters means a JSON content type over a body of no bytes, not an empty object.
        QTest::newRow("JSON without parameters")
            << "json-none"
            << "POST" << QByteArray("application/json") << QByteArray();
        // A blank is written as %20, not as +, and the & inside the second value as %26, or it
        // would start a third pair: a = 1 2 becomes a=1%202.
        QTest::newRow("form") << "form"
                              << "POST" << QByteArray("application/x-www-form-urlencoded")
                              << QByteArray("a=1%202&b=%E4%BD%A0%26x");
        QTest::newRow("empty POST") << "empty"
                                    << "POST" << QByteArray() << QByteArray();
        QTest::newRow("GET") << "get"
                             << "GET" << QByteArray() << QByteArray();
    }

    void requestKindsOnTheWire()
    {
        QFETCH(QString, kind);
        QFETCH(QString, method);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);

        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        // Bytes that are no text come back untouched: a beacon or an image is raw data.
        const QByteArray raw("GIF89a\x00\xff\x80 answer", 16);
        // The length of raw is given because the data holds a zero byte, where a plain C string
        // would end: 6 + 3 + 7 = 16 bytes.
        host.answer(200, raw, "image/gif");

        HttpClient client;
        Completed done;
        const QUrl url(host.url(QStringLiteral("/path")));
        const HttpClient::Headers headers{{"qs-uid", ""}, {"x-test", "1"}};
        if (kind == QLatin1String("json"))
            client.postJson(url, QJsonObject{{"page", 2}, {"province", QStringLiteral("广东")}},
                            headers, recordInto(done));
        else if (kind == QLatin1String("json-none"))
            client.postJson(url, std::nullopt, headers, recordInto(done));
        else if (kind == QLatin1String("form"))
            client.postForm(url, {{"a", "1 2"}, {"b", QStringLiteral("你&x")}}, headers,
                            recordInto(done));
        else if (kind == QLatin1String("empty"))
            client.postEmpty(url, headers, recordInto(done));
        else
            client.get(url, headers, recordInto(done));

        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
        QVERIFY(done.onMainThread);
        QVERIFY(done.response.ok());
        QCOMPARE(done.response.status, 200);
        QCOMPARE(done.response.body, raw);

        QCOMPARE(log->entries.size(), 1);
        const RequestLog::Entry &entry = log->entries.constFirst();
        QCOMPARE(entry.method, method);
        QCOMPARE(entry.path, QStringLiteral("/path"));
        QCOMPARE(entry.body, body);
        // Rows without a content type leave that header unchecked; they do not claim that it is
        // absent.
        if (!contentType.isEmpty())
            QCOMPARE(entry.headers.value("content-type"), contentType);
        QCOMPARE(entry.headers.value("x-test"), QByteArray("1"));
        // An empty header value is still a header.
        QVERIFY(entry.headers.contains("qs-uid"));

        // Time for a second, wrong call of the completion to show up.
        QTest::qWait(50);
        QCOMPARE(done.calls, 1);
    }

    void multipartCarriesFieldsAndFiles()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.answer(200, R"({"ret":0})");
        HttpClient client;
        Completed done;
        // A file is given as field name, file name, content type and data; the type goes into the
        // part as it stands, here jpg and not a full MIME type.
        client.postMultipart(QUrl(host.url(QStringLiteral("/up"))), {{"note", "hi"}},
                             {{"image[]", "ios_upload.jpg", "jpg", QByteArray("\x01\x02", 2)}}, {},
                             recordInto(done));
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
        QVERIFY(done.response.ok());
        QCOMPARE(log->entries.size(), 1);
        const RequestLog::Entry &entry = log->entries.constFirst();
        // The boundary is not known in advance, so the parts are searched for; the blank line
        // between part headers and content belongs to the match.
        QVERIFY(entry.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(entry.body.contains("name=\"note\"\r\n\r\nhi"));
        QVERIFY(entry.body.contains("name=\"image[]\"; filename=\"ios_upload.jpg\""));
        QVERIFY(entry.body.contains("Content-Type: jpg\r\n\r\n\x01\x02"));
    }

    void unsuccessfulStatusIsAnErrorWithItsBody()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.answer(404, "<html>not here</html>", "text/html");
        HttpClient client;
        Completed done;
        client.get(QUrl(host.url(QStringLiteral("/gone"))), {}, recordInto(done));
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
        QVERIFY(!done.response.ok());
        QCOMPARE(done.response.status, 404);
        // An HTTP error keeps its body for the caller, unlike the deadline and the size limit,
        // which hand back none.
        QCOMPARE(done.response.body, QByteArray("<html>not here</html>"));
        QVERIFY(!done.response.errorString.isEmpty());
    }

    void everyRequestCarriesTheDefaultTimeOut()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.setMode(LoopbackHost::Silent);
        HttpClient client;
        // The total deadline is the shorter of the two defaults: left alone, a silent request is
        // ended by it after 15 s, before 60 s of silence are up.
        QCOMPARE(client.transferTimeout(), 60000);
        QCOMPARE(client.deadline(), 15000);
        Completed done;
        QNetworkReply *reply = client.postJson(QUrl(host.url(QStringLiteral("/x"))), std::nullopt,
                                               {}, recordInto(done));
        QCOMPARE(reply->request().transferTimeout(), 60000);
        reply->abort();
        // An aborted request completes too, and the wait lets it do so while done still exists.
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
    }

    void silentServerEndsInATimeOut()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.setMode(LoopbackHost::Silent);
        HttpClient client;
        // Far below the default deadline of 15 s, so the transfer time-out is what ends this
        // request.
        client.setTransferTimeout(400);
        Completed done;
        QElapsedTimer clock;
        clock.start();
        client.get(QUrl(host.url(QStringLiteral("/beacon"))), {}, recordInto(done));
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 10000);
        QVERIFY(clock.elapsed() >= 350);
        QVERIFY(done.onMainThread);
        QVERIFY(!done.response.ok());
        QCOMPARE(done.response.status, 0);
        QCOMPARE(done.response.errorString, QStringLiteral("The request timed out."));
        // One entry: the time-out did not lead to a second attempt.
        QCOMPARE(log->entries.size(), 1);
    }

    void tricklingAnswerEndsAtTheDeadline_data()
    {
        QTest::addColumn<int>("sessionDeadline");
        QTest::addColumn<int>("requestDeadline");
        // A request deadline of 0 means the session's counts; in the second row 800 ms given with
        // the request win over the session's 60000.
        QTest::newRow("session deadline") << 800 << 0;
        QTest::newRow("request deadline over the session's") << 60000 << 800;
    }

    void tricklingAnswerEndsAtTheDeadline()
    {
        QFETCH(int, sessionDeadline);
        QFETCH(int, requestDeadline);
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        // One byte every 200 ms: never silent long enough for the transfer time-out.
        host.answer(200, QByteArray(100, 'x'));
        // A whole answer would take 100 × 200 ms = 20 s; at 800 ms only about four bytes are out,
        // so the deadline is what ends it.
        host.setMode(LoopbackHost::Trickle);
        HttpClient client;
        client.setDeadline(sessionDeadline);
        Completed done;
        QElapsedTimer clock;
        clock.start();
        client.get(QUrl(host.url(QStringLiteral("/slow"))), {}, recordInto(done),
                   {requestDeadline, 0});
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 10000);
        QVERIFY2(clock.elapsed() >= 700 && clock.elapsed() < 5000,
                 qPrintable(QString::number(clock.elapsed())));
        // abort() on a reply gives OperationCanceledError, so the client has to report the
        // deadline as a time-out itself.
        QCOMPARE(done.response.error, QNetworkReply::TimeoutError);
        QVERIFY(!done.response.ok());
        QCOMPARE(done.response.errorString, QStringLiteral("The request timed out."));
        // The few bytes that did arrive are dropped, so no caller takes a cut answer for a whole
        // one.
        QVERIFY(done.response.body.isEmpty());
    }

    void answerOverTheSizeLimitIsNotRead_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("endless chunked answer, API limit") << true << qint64(0);
        QTest::newRow("endless chunked answer, picture limit")
            << true << HttpClient::PictureLimitBytes;
        // 4096 bytes announced against a limit of 1024: the length in the header is enough to
        // refuse.
        QTest::newRow("announced length over a small limit") << false << qint64(1024);
    }

    void answerOverTheSizeLimitIsNotRead()
    {
        QFETCH(bool, endless);
        QFETCH(qint64, limit);
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.answer(200, QByteArray(4096, 'x'));
        // The endless answer announces no length, so the client has to count what arrives and
        // break off.
        if (endless)
            host.setMode(LoopbackHost::Endless);
        HttpClient client;
        Completed done;
        // The options are the deadline in milliseconds, then the size limit in bytes; 0 takes the
        // default for either.
        client.get(QUrl(host.url(QStringLiteral("/big"))), {}, recordInto(done), {0, limit});
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 10000);
        QCOMPARE(done.response.error, QNetworkReply::UnknownContentError);
        // The message names the limit that applied, in KiB: 1024 bytes give 1, and 0 falls back to
        // the client's own limit.
        const qint64 kib = (limit > 0 ? limit : HttpClient::AnswerLimitBytes) / 1024;
        QCOMPARE(done.response.errorString,
                 QStringLiteral("The answer is larger than %1 KiB; it was not read.").arg(kib));
        QVERIFY(done.response.body.isEmpty());
    }

    void redirectsStayOnTheSameOrigin_data()
    {
        QTest::addColumn<QString>("target"); // where the first host sends the request
        QTest::addColumn<bool>("followed");
        QTest::newRow("same host and port") << "same" << true;
        QTest::newRow("another host (127.0.0.2)") << "other-host" << false;
        QTest::newRow("same host, another port") << "other-port" << false;
        QTest::newRow("same host and port, https") << "https" << false;
    }

    void redirectsStayOnTheSameOrigin()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        auto log = std::make_shared<RequestLog>();
        LoopbackHost first(QStringLiteral("first"), log);
        // Both other hosts log as elsewhere into the same log, so a redirected request that
        // reached either would be found below.
        LoopbackHost otherHost(QStringLiteral("elsewhere"), log, nullptr,
                               QHostAddress(QStringLiteral("127.0.0.2")));
        LoopbackHost otherPort(QStringLiteral("elsewhere"), log);
        otherHost.answer(200, R"({"ret":0})");
        otherPort.answer(200, R"({"ret":0})");
        QByteArray location;
        if (target == QLatin1String("same"))
            location = "/moved";
        else if (target == QLatin1String("other-host"))
            location = otherHost.url(QStringLiteral("/login")).toUtf8();
        else if (target == QLatin1String("other-port"))
            location = otherPort.url(QStringLiteral("/login")).toUtf8();
        else
            location = "https://" + first.hostPort().toUtf8() + "/login";
        // 307 keeps the method and the body: the one that would re-send a password.
        first.answer(307, "");
        first.addHeader("Location", location);
        // Queued behind the 307 for the followed request, which would otherwise be redirected once
        // more.
        first.thenAnswer(200, R"({"ret":0})");

        HttpClient client;
        Completed done;
        client.postJson(QUrl(first.url(QStringLiteral("/login"))),
                        QJsonObject{{"password", "secret"}}, {{"qs-sign", "abc"}},
                        recordInto(done));
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
        // A request that went on to another host could arrive after the completion, so give it
        // time before the log is read.
        QTest::qWait(100);
        for (const RequestLog::Entry &entry : log->entries)
            QCOMPARE(entry.host, QStringLiteral("first"));
        if (followed) {
            QCOMPARE(log->entries.size(), 2);
            QCOMPARE(log->entries.last().path, QStringLiteral("/moved"));
            QCOMPARE(log->entries.last().body, QByteArray(R"({"password":"secret"})"));
            QVERIFY(done.response.ok());
            QCOMPARE(done.response.body, QByteArray(R"({"ret":0})"));
        } else {
            QCOMPARE(log->entries.size(), 1);
            QCOMPARE(done.response.error, QNetworkReply::InsecureRedirectError);
            QVERIFY2(done.response.errorString.startsWith(
                         QStringLiteral("The server redirected the request to another address")),
                     qPrintable(done.response.errorString));
            // The message must not repeat the target, whose path here is /login.
            QVERIFY(!done.response.errorString.contains(QStringLiteral("login")));
        }
    }

    void pathChangeEndsEveryConnectionOpenedBefore()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost pooled(QStringLiteral("pooled"), log);
        // Without keep-alive there would be no pooled connection to reuse or to drop.
        pooled.setKeepAlive(true);
        pooled.answer(200, QByteArrayLiteral("{}"));
        pooled.addHeader("Set-Cookie", "captcha=c1; Path=/");
        LoopbackHost silent(QStringLiteral("silent"), log);
        silent.setMode(LoopbackHost::Silent);

        HttpClient client;
        Completed first, second, waiting, after;
        client.get(QUrl(pooled.url(QStringLiteral("/1"))), {}, recordInto(first));
        QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, 5000);
        // The second request starts only after the first is done; sent together, they could open
        // two connections.
        client.get(QUrl(pooled.url(QStringLiteral("/2"))), {}, recordInto(second));
        QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, 5000);
        // Until the path changes, the connection is reused.
        QCOMPARE(log->entries.at(1).connection, log->entries.at(0).connection);

        // A deadline of 60 s, so that an end within the 5 s waited below can only come from the
        // restart.
        client.get(QUrl(silent.url(QStringLiteral("/waits"))), {}, recordInto(waiting), {60000, 0});
        // Waits until the host has the request: it must be in flight when the connections are
        // dropped.
        QTRY_COMPARE_WITH_TIMEOUT(log->entries.size(), 3, 5000);
        client.restartConnections();
        // The request written to the old path ends now, not at its deadline, and says why.
        QTRY_COMPARE_WITH_TIMEOUT(waiting.calls, 1, 5000);
        QCOMPARE(waiting.response.error, QNetworkReply::NetworkSessionFailedError);
        QVERIFY2(waiting.response.errorString.contains(QStringLiteral("network path changed")),
                 qPrintable(waiting.response.errorString));

        // The hosts asked before get a connection over the new path at once, before any
        // request, and the next request travels on it.
        QTRY_COMPARE_WITH_TIMEOUT(pooled.connectionCount(), 2, 5000);
        // One connection from before and one new: the silent host gets its second although its
        // request was never answered.
        QTRY_COMPARE_WITH_TIMEOUT(silent.connectionCount(), 2, 5000);
        client.get(QUrl(pooled.url(QStringLiteral("/3"))), {}, recordInto(after));
        QTRY_COMPARE_WITH_TIMEOUT(after.calls, 1, 5000);
        QVERIFY(after.response.ok());
        const RequestLog::Entry &third = log->entries.last();
        QCOMPARE(third.path, QStringLiteral("/3"));
        // Connections are counted per host from 1, so 2 is the one opened in advance; the count
        // below rules out a third.
        QCOMPARE(third.connection, 2);
        QCOMPARE(pooled.connectionCount(), 2);
        // The session (the captcha's cookie) is the same.
        QCOMPARE(third.headers.value("cookie"), QByteArray("captcha=c1"));
        QCOMPARE(waiting.calls, 1);
    }

    void pinnedHostIsReachedWithoutANameLookup()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.answer(200, QByteArrayLiteral("{}"));
        // The host's real port goes into the made-up URL, since pinning replaces the address only.
        const quint16 port = QUrl(host.url(QString())).port();
        // .invalid never resolves: an answer proves no lookup was made.
        const QUrl url(QStringLiteral("http://Service.invalid:%1/api/x?y=1").arg(port));

        HttpClient client;
        // Pinned in lower case while the URL says Service: QUrl lower-cases host names, so the two
        // match.
        client.pinHost(QStringLiteral("service.invalid"), QHostAddress::LocalHost);
        Completed pinned;
        client.postJson(url, QJsonObject{{"a", 1}}, {}, recordInto(pinned));
        QTRY_COMPARE_WITH_TIMEOUT(pinned.calls, 1, 5000);
        QVERIFY2(pinned.response.ok(), qPrintable(pinned.response.errorString));
        QCOMPARE(log->entries.size(), 1);
        QCOMPARE(log->entries.first().path, QStringLiteral("/api/x"));
        QCOMPARE(log->entries.first().query, QStringLiteral("y=1"));
        // The server still sees the name, not the pinned address; with port 40000 the header is
        // service.invalid:40000.
        QCOMPARE(log->entries.first().headers.value("host"),
                 QByteArray("service.invalid:") + QByteArray::number(port));

        // A null address removes the pin, so the next request needs a lookup again, which fails.
        client.pinHost(QStringLiteral("service.invalid"), QHostAddress());
        Completed unpinned;
        client.get(url, {}, recordInto(unpinned));
        QTRY_COMPARE_WITH_TIMEOUT(unpinned.calls, 1, 15000);
        QCOMPARE(unpinned.response.error, QNetworkReply::HostNotFoundError);
        // Still the one entry from the pinned request: nothing went over the old connection.
        QCOMPARE(log->entries.size(), 1);
    }

    void sameOriginRule_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("same");
        QTest::newRow("relative path") << "http://a.example/x"
                                       << "/y" << true;
        // 443 is the default port of https and host names ignore case, so both spellings are one
        // origin.
        QTest::newRow("explicit default port") << "https://a.example/x"
                                               << "https://A.example:443/y" << true;
        QTest::newRow("http to https") << "http://a.example/x"
                                       << "https://a.example/x" << false;
        QTest::newRow("https to http") << "https://a.example/x"
                                       << "http://a.example/x" << false;
        QTest::newRow("other host") << "http://a.example/x"
                                    << "http://b.example/x" << false;
        // The host has to match as a whole; ending in the same name is not enough.
        QTest::newRow("sub-domain") << "http://a.example/x"
                                    << "http://evil.a.example/x" << false;
        // What stands before the @ is a user name; the host is b.example.
        QTest::newRow("user info trick") << "http://a.example/x"
                                         << "http://a.example@b.example/" << false;
        QTest::newRow("other port") << "http://a.example/x"
                                    << "http://a.example:8080/x" << false;
        QTest::newRow("file") << "http://a.example/x"
                              << "file:///etc/passwd" << false;
    }

    void sameOriginRule()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, same);
        QCOMPARE(HttpClient::isSameOrigin(QUrl(from), QUrl(to)), same);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
