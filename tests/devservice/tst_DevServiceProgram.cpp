// orvaneip-devservice run as its own process: it reads the settings file, answers on the
// port it names in its log, and logs requests without their tokens.
#include "Platform/ServiceSettings.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Each test launches the program as a child process and judges it from outside: by its exit code,
// its standard error, the file it writes or its HTTP answers.
class tst_DevServiceProgram : public QObject
{
    Q_OBJECT

private:
    // Sends one request and blocks until it finishes or ten seconds pass; after a timeout the body
    // is whatever has arrived so far, so the caller has to check the content.
    QByteArray fetch(const QUrl &url, bool post)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        QNetworkReply *reply = post ? network.post(request, QByteArray()) : network.get(request);
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        // The manager is the reply's parent, so the reply is deleted here while the manager still
        // exists.
        delete reply;
        return body;
    }

private Q_SLOTS:
    void servesWithSettingsFile()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("service.ini"));
        // Port 1 in the settings is not where the program listens: --port 0 asks the system for a
        // free port, and the test learns it from the log.
        QVERIFY(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/")).save(config));

        QProcess program;
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(
            QStringLiteral(ORVANEIP_DEVSERVICE_PROGRAM),
            {QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(program.waitForStarted(5000));
        // A failing QVERIFY returns from the function at once, so the guard is what stops the
        // child on every way out from here.
        auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(5000);
        });

        // The first log line names the address.
        QString log;
        const QRegularExpression address(
            QStringLiteral("reference service at (http://127\\.0\\.0\\.1:\\d+/)"));
        // Output may arrive in pieces, so the log is gathered whole and the condition tested again
        // after each read. Waiting in steps of 200 ms keeps the ten-second deadline in force even
        // when the program stays silent.
        auto readLogUntil = [&](const std::function<bool()> &done) {
            QDeadlineTimer deadline(10000);
            for (;;) {
                log += QString::fromUtf8(program.readAllStandardError());
                if (done() || deadline.hasExpired())
                    return;
                program.waitForReadyRead(200);
            }
        };
        readLogUntil([&] { return address.match(log).hasMatch(); });
        const QRegularExpressionMatch match = address.match(log);
        QVERIFY2(match.hasMatch(), qPrintable(log));
        const QString base = match.captured(1);

        QVERIFY(fetch(QUrl(base + QStringLiteral("index.php/api/index/check")), true)
                    .contains("\"ret\":0"));
        fetch(QUrl(base + QStringLiteral(
                              "index.php/api/client/jump_url?action=help&token=SECRETTOKENVALUE")),
              false);
        // The log line travels through a pipe and may come later than the HTTP answer. Waiting for
        // it also gives the check for the absent token a line to look at.
        readLogUntil([&] { return log.contains(QStringLiteral("jump_url")); });
        QVERIFY2(log.contains(QStringLiteral("action=help&token=(cut)")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("SECRETTOKENVALUE")));
    }

    void writesSettingsForAPort()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("made.ini"));
        QProcess program;
        // With the word config as first argument the program writes a settings file and exits,
        // which is why finishing with code 0 is expected here.
        program.start(
            QStringLiteral(ORVANEIP_DEVSERVICE_PROGRAM),
            {QStringLiteral("config"), file, QStringLiteral("--port"), QStringLiteral("18081")});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QString error;
        const auto settings = ServiceSettings::load(file, &error);
        QVERIFY2(settings, qPrintable(error));
        QCOMPARE(settings->defaultServiceAddress, QStringLiteral("http://127.0.0.1:18081/"));
        QCOMPARE(settings->ipLookupAddress, QStringLiteral("http://127.0.0.1:18081/ip/lookup"));
        QCOMPARE(settings->signingKey.size(), 20);
    }

    void refusesALinesFileItCannotServe()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("service.ini"));
        QVERIFY(ServiceSettings::generated(QStringLiteral("http://127.0.0.1:1/")).save(config));
        const QString lines = dir.filePath(QStringLiteral("lines"));
        QFile file(lines);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Row 1 is valid, so the message has to name row 2 and not just refuse the file.
        file.write("198.51.100.11\nvpn.example.com second\n");
        file.close();
        for (const QString &path : {lines, dir.filePath(QStringLiteral("missing"))}) {
            QProcess program;
            program.start(QStringLiteral(ORVANEIP_DEVSERVICE_PROGRAM),
                          {QStringLiteral("--config"), config, QStringLiteral("--port"),
                           QStringLiteral("0"), QStringLiteral("--lines"), path});
            // Finishing at all is part of the check: a program that accepted the file would go on
            // serving and the wait would time out.
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(program.exitCode(), 2);
            const QByteArray said = program.readAllStandardError();
            QVERIFY2(said.contains(path == lines ? "row 2: not an IP address: vpn.example.com"
                                                 : "cannot read"),
                     said.constData());
        }
    }

    void refusesMissingSettings()
    {
        QProcess program;
        program.start(QStringLiteral(ORVANEIP_DEVSERVICE_PROGRAM),
                      {QStringLiteral("--config"), QStringLiteral("/nonexistent/service.ini")});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("/nonexistent/service.ini"));
    }
};

QTEST_GUILESS_MAIN(tst_DevServiceProgram)
#include "tst_DevServiceProgram.moc"
