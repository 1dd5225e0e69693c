// What the end-to-end tests share: orvaneip-cli run as a user's script would (its JSON lines,
// its messages, how long it took) and the tunnel's virtual addresses in this namespace.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QStringList>

namespace EndToEnd {

struct Run
{
    int exitCode = -1;
    QList<QJsonObject> lines; // the JSON lines of stdout
    QString errors;           // stderr
    qint64 ms = 0;

    // The last line that tells the tunnel's state; a failure's error object follows it.
    QJsonObject last() const
    {
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (!it->contains(QStringLiteral("error")))
                return *it;
        return QJsonObject();
    }
    QString lastStatus() const { return last().value(QStringLiteral("status")).toString(); }
    // The message of the error object ({"error":{"kind","message","code"}}), empty without.
    QString errorMessage() const
    {
        return lines.isEmpty() ? QString()
                               : lines.last()
                                     .value(QStringLiteral("error"))
                                     .toObject()
                                     .value(QStringLiteral("message"))
                                     .toString();
    }
};

inline QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// Runs program with arguments, the password on stdin; prefix (if any) runs it (setpriv ...).
inline Run runCli(const QString &program, const QStringList &arguments, const QString &password,
                  int timeoutMs, const QStringList &prefix = {})
{
    QProcess p;
    p.setProgram(prefix.isEmpty() ? program : prefix.first());
    p.setArguments(prefix.isEmpty() ? arguments : prefix.mid(1) + QStringList{program} + arguments);
    Run run;
    QElapsedTimer clock;
    clock.start();
    p.start();
    if (!p.waitForStarted(5000))
        return run;
    p.write(password.toUtf8() + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        run.errors = QStringLiteral("timed out; ") + QString::fromUtf8(p.readAllStandardError());
        return run;
    }
    run.ms = clock.elapsed();
    run.exitCode = p.exitCode();
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            run.lines << QJsonDocument::fromJson(line).object();
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Chooses leak protection off in the data folder, once: unchosen, it is on wherever the
// firewall helper is installed (a package test installs it on the machine for a while), and
// these tests are not about it.
inline void leakProtectionOff(const QString &program, const QString &config, const QString &data,
                              const QStringList &prefix = {})
{
    static QStringList chosen;
    if (chosen.contains(data))
        return;
    chosen << data;
    runCli(program,
           {QStringLiteral("--config"), config, QStringLiteral("--data-dir"), data,
            QStringLiteral("leak-protection"), QStringLiteral("off")},
           QString(), 15000, prefix);
}

// The IPv4 addresses of this namespace from the responders' pools (E2E_POOL), one per link
// that carries one.
inline QStringList virtualAddresses()
{
    QStringList found;
    const auto pool = QHostAddress::parseSubnet(qEnvironmentVariable("E2E_POOL", "10.79.0.0/24"));
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().isInSubnet(pool))
                found << e.ip().toString();
    return found;
}

} // namespace EndToEnd
