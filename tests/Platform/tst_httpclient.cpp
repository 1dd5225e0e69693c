// The HTTP session on real loopback exchanges: what each kind of request puts on the wire, the
// raw answer handed back on the main thread, and the transfer time-out ending a silent exchange.
#include "../Discovery/LoopbackHost.h"
#include "Platform/HttpClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

struct Completed
{
    int calls = 0;
    bool onMainThread = false;
    HttpResponse response;
};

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
        QTest::newRow("JSON without parameters")
            << "json-none"
            << "POST" << QByteArray("application/json") << QByteArray();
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
        if (!contentType.isEmpty())
            QCOMPARE(entry.headers.value("content-type"), contentType);
        QCOMPARE(entry.headers.value("x-test"), QByteArray("1"));
        // An empty header value is still a header.
        QVERIFY(entry.headers.contains("qs-uid"));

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
        client.postMultipart(QUrl(host.url(QStringLiteral("/up"))), {{"note", "hi"}},
                             {{"image[]", "ios_upload.jpg", "jpg", QByteArray("\x01\x02", 2)}}, {},
                             recordInto(done));
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
        QVERIFY(done.response.ok());
        QCOMPARE(log->entries.size(), 1);
        const RequestLog::Entry &entry = log->entries.constFirst();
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
        QCOMPARE(done.response.body, QByteArray("<html>not here</html>"));
        QVERIFY(!done.response.errorString.isEmpty());
    }

    void everyRequestCarriesTheDefaultTimeOut()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.setMode(LoopbackHost::Silent);
        HttpClient client;
        QCOMPARE(client.transferTimeout(), 60000);
        Completed done;
        QNetworkReply *reply = client.postJson(QUrl(host.url(QStringLiteral("/x"))), std::nullopt,
                                               {}, recordInto(done));
        QCOMPARE(reply->request().transferTimeout(), 60000);
        reply->abort();
        QTRY_COMPARE_WITH_TIMEOUT(done.calls, 1, 5000);
    }

    void silentServerEndsInATimeOut()
    {
        auto log = std::make_shared<RequestLog>();
        LoopbackHost host(QStringLiteral("h"), log);
        host.setMode(LoopbackHost::Silent);
        HttpClient client;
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
        QCOMPARE(log->entries.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
