// Runs the built orvaneip-cli as a user's shell would, while this test's event loop keeps
// running (so services in this process answer), and keeps what it printed and when.
#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

struct CliRun
{
    int exitCode = -1; // -1: did not end in time, or crashed
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
    QList<QByteArray> lines;   // standard output, line by line
    QList<qint64> lineTimesMs; // when each line arrived, from the start

    QList<QJsonObject> objects() const
    {
        QList<QJsonObject> list;
        for (const QByteArray &line : lines)
            list << QJsonDocument::fromJson(line).object();
        return list;
    }
    // The "error" object of a --json failure.
    QJsonObject error() const
    {
        return objects().isEmpty() ? QJsonObject()
                                   : objects().last().value(QStringLiteral("error")).toObject();
    }
};

class CliProcess
{
public:
    QProcessEnvironment environment = cleanEnvironment();

    static QProcessEnvironment cleanEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORVANEIP_PASSWORD"));
        env.remove(QStringLiteral("ORVANEIP_CONFIG"));
        env.remove(QStringLiteral("ORVANEIP_DATA_DIR"));
        env.insert(QStringLiteral("ORVANEIP_SECRET_STORE"), QStringLiteral("memory"));
        return env;
    }

    // The program with a terminal for its standard output and error (script(1) gives it a
    // pseudo-terminal); out holds both, as the terminal showed them.
    CliRun runAtTerminal(const QStringList &args, int limitMs = 60000) const
    {
        QStringList quoted;
        for (const QString &a : args)
            quoted << QLatin1Char('\'') +
                          QString(a).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                          QLatin1Char('\'');
        return runProgram(QStringLiteral("/usr/bin/script"),
                          {QStringLiteral("-qefc"),
                           QStringLiteral(ORVANEIP_CLI_PATH " ") + quoted.join(QLatin1Char(' ')),
                           QStringLiteral("/dev/null")},
                          QByteArray(), limitMs);
    }

    CliRun run(const QStringList &args, const QByteArray &stdinText = QByteArray(),
               int limitMs = 60000) const
    {
        return runProgram(QStringLiteral(ORVANEIP_CLI_PATH), args, stdinText, limitMs);
    }

    CliRun runProgram(const QString &program, const QStringList &args, const QByteArray &stdinText,
                      int limitMs) const
    {
        CliRun result;
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        QByteArray pending;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
            const QByteArray chunk = process.readAllStandardOutput();
            result.out += chunk;
            pending += chunk;
            int end = 0;
            while ((end = int(pending.indexOf('\n'))) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.trimmed().isEmpty())
                    continue;
                result.lines << line;
                result.lineTimesMs << clock.elapsed();
            }
        });
        QSignalSpy finished(&process, &QProcess::finished);
        clock.start();
        process.start(program, args);
        if (!process.waitForStarted(10000))
            return result;
        if (!stdinText.isNull())
            process.write(stdinText);
        process.closeWriteChannel();
        if (!finished.wait(limitMs)) {
            process.kill();
            process.waitForFinished(5000);
            result.err = process.readAllStandardError();
            return result;
        }
        result.elapsedMs = clock.elapsed();
        result.err = process.readAllStandardError();
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }
};
