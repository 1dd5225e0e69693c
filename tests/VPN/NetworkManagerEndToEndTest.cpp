// The NetworkManager road against a real NetworkManager with the real strongSwan plugin
// (charon-nm, userspace ESP) and a real responder, the service on the internet: run inside the
// client's namespace by tests/support/tunnel-rig.sh and tests/support/nm-e2e.sh, driven through the
// CLI as a user's script would, from new processes each time, as root and as an unprivileged user.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "VPN/EndToEndCli.h"
#include "VPN/NetworkManagerBackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using EndToEnd::env;
using EndToEnd::Run;
using EndToEnd::virtualAddresses;

namespace {

// A dead server is seen within a minute: the bound a user is promised on either road.
constexpr int kDropLimitMs = 60000;
// Used as the account for setpriv, as the owner given to chown and as the name of the sub-folder
// in m_data, so one change here moves all three together.
const QString Unprivileged = QStringLiteral("nobody");

// Runs a tool to its end; answers its exit code (-1: did not run or time out).
int runTool(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    // The channels are merged so that a failing tool's error text also lands in output.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so this one branch
    // answers -1 for both cases and leaves output untouched. The second wait collects the killed
    // child before p is destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    // After a crash exitCode() carries no meaningful value, so a tool ended by a signal is
    // reported as -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Status lines carry an "ip" as well, so the result of the lookup is told apart by its "city" key.
// The first such line wins; without one the answer is an empty string, which fails the comparison
// with the server's address.
QString lookupAddress(const Run &run)
{
    for (const QJsonObject &line : run.lines)
        if (line.contains(QStringLiteral("city")))
            return line.value(QStringLiteral("ip")).toString();
    return QString();
}

} // namespace

// QTest runs the slots in the order declared here, and they share one NetworkManager, one
// responder and m_data. A test therefore has to leave the tunnel down, the base connection up and
// a responder running for the next one. The two tests that kill the responder come last and start
// a new one at their end.
class NetworkManagerEndToEndTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectStatusAndDisconnectFromNewProcesses();
    void wrongPasswordSaysTheLoginFailed();
    void noBaseConnectionIsSaidAtOnce();
    void fixedProfileIsRefusedNamingTheWay();
    void rotateConnectsThreeTimes();
    void unprivilegedUserConnects();
    void droppedTunnelIsSeenAndEnded();
    void deadTunnelIsSeenByANewProcess();

private:
    Run cli(const QString &user, const QString &password, const QStringList &command, int timeoutMs,
            bool unprivileged = false);
    // Kills the responder's charon and waits until it is gone.
    void killResponder();
    // A new responder with the same configuration, stopped with the rest by tunnel-rig.sh.
    void restartResponder();

    // Lives as long as the test object, so a status or disconnect process finds the data folder
    // that the connect process before it used. The folder is removed with the object.
    QTemporaryDir m_data;
};

void NetworkManagerEndToEndTest::initTestCase()
{
    // A skip in initTestCase skips the whole class, so an ordinary test run without the rig does
    // not fail here.
    if (env("E2E_NM_SETTINGS").isEmpty())
        QSKIP("run through tests/support/tunnel-rig.sh and nm-e2e.sh (root, network namespaces, "
              "NetworkManager)");
    QVERIFY(m_data.isValid());
    // The unprivileged user reaches its own data folder and nothing else of this one.
    QVERIFY(QDir(m_data.path()).mkpath(Unprivileged));
    // This is mode 0711: others may pass through the folder to a path they know but cannot list
    // it. A QTemporaryDir starts out open to its owner alone, which would keep the unprivileged
    // user from reaching its sub-folder.
    QVERIFY(QFile::setPermissions(m_data.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ExeGroup |
                                                     QFile::ExeOther));
    // The colon with no group after it makes chown use the login group of that user as well.
    // Changing the owner needs root, as does the rest of the rig.
    QCOMPARE(runTool(QStringLiteral("chown"),
                     {Unprivileged + QStringLiteral(":"), m_data.filePath(Unprivileged)}),
             0);
}

// Runs one CLI process to its end, with the common options placed before the command. Callers pass
// a timeoutMs well above the command's own --wait (40000 against 20 seconds, for instance), so
// that the CLI ends by its own rules and reports why, rather than being cut off.
Run NetworkManagerEndToEndTest::cli(const QString &user, const QString &password,
                                    const QStringList &command, int timeoutMs, bool unprivileged)
{
    // Runs as root get a folder per account name, which keeps the data of the wrong-password
    // account apart from that of the good one. The unprivileged run uses the folder that
    // initTestCase handed over with chown.
    const QString data = m_data.filePath(unprivileged ? Unprivileged : user);
    QStringList prefix;
    // setpriv changes the user and group and drops the supplementary groups, but leaves the
    // environment as it is. HOME is therefore set through env, or the process would still point at
    // root's home.
    if (unprivileged)
        prefix = QStringList{QStringLiteral("setpriv"),
                             QStringLiteral("--reuid=") + Unprivileged,
                             QStringLiteral("--regid=nogroup"),
                             QStringLiteral("--clear-groups"),
                             QStringLiteral("env"),
                             QStringLiteral("HOME=") + data};
    // Gets the same data folder and prefix as the command below, so it acts as the same user and
    // on the same data.
    EndToEnd::leakProtectionOff(env("E2E_CLI"), env("E2E_NM_SETTINGS"), data, prefix);
    // The password is handed to runCli apart from the arguments, matching --password-stdin, so it
    // does not show up in the process list.
    return EndToEnd::runCli(env("E2E_CLI"),
                            QStringList{QStringLiteral("--config"), env("E2E_NM_SETTINGS"),
                                        QStringLiteral("--data-dir"), data,
                                        QStringLiteral("--no-discover"), QStringLiteral("--json"),
                                        QStringLiteral("--user"), user,
                                        QStringLiteral("--password-stdin")} +
                                command,
                            password, timeoutMs, prefix);
}

void NetworkManagerEndToEndTest::killResponder()
{
    // Read from the environment at each call because restartResponder() replaces the value. A
    // missing or unreadable number becomes 0, and the check must stop that: kill() with 0 would
    // signal the test's own process group.
    const qint64 pid = env("E2E_SERVER_CHARON_PID").toLongLong();
    QVERIFY(pid > 0);
    // SIGKILL cannot be caught, so charon has no chance to tell its peer that the tunnel ends. The
    // client has to notice the silence by itself, which is what the callers measure.
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    // Signal 0 delivers nothing and merely asks whether the process exists. It keeps succeeding
    // for a dead process that its parent has not yet collected, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
}

// Order matters here: remove the old socket, start charon, record its PID for the teardown and for
// killResponder(), wait for the new socket, and then load the configuration through it.
void NetworkManagerEndToEndTest::restartResponder()
{
    const QString dir = env("E2E_SERVER_DIR");
    const QString vici = dir + QStringLiteral("/charon.vici");
    // A killed charon leaves its socket file behind. If it stayed, the wait for the file below
    // would succeed at once and swanctl would talk to a socket nobody listens on.
    QFile::remove(vici);
    QProcess charon;
    charon.setProgram(QStringLiteral("ip"));
    // Both ip netns exec and env replace themselves with the program they run, so the PID that
    // startDetached reports is that of the program E2E_CHARON names, not of a wrapper around it.
    charon.setArguments(
        {QStringLiteral("netns"), QStringLiteral("exec"), env("E2E_SERVER_NS"),
         QStringLiteral("env"),
         QStringLiteral("STRONGSWAN_CONF=") + dir + QStringLiteral("/strongswan.conf"),
         env("E2E_CHARON")});
    charon.setStandardOutputFile(QProcess::nullDevice());
    charon.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    QVERIFY(charon.startDetached(&pid));
    // Recorded with its start time, so that the teardown never signals a reused PID.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    const QByteArray fields = stat.readAll();
    // The second field of the stat line is the program name in parentheses, which may itself hold
    // spaces or parentheses, so counting starts after the last ") ". The first piece there is
    // field 3, which makes index 19 field 22, the start time. value() gives an empty array when
    // the line is too short, and the check below catches that.
    const QByteArray start = fields.mid(fields.lastIndexOf(") ") + 2).split(' ').value(19);
    QVERIFY(!start.isEmpty());
    // Opened for appending, since two tests restart the responder and the teardown needs the
    // entries of both. An entry is one line holding the PID, a space and the start time.
    QFile pids(env("E2E_DIR") + QStringLiteral("/extra.pids"));
    QVERIFY(pids.open(QIODevice::Append));
    pids.write(QByteArray::number(pid) + ' ' + start + '\n');
    pids.close();
    // The next killResponder() in this process must hit the new charon, not the PID the rig first
    // handed over.
    qputenv("E2E_SERVER_CHARON_PID", QByteArray::number(pid));
    // The socket appears once charon is ready for control commands; swanctl started earlier would
    // find nothing to connect to.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(vici), 5000);
    QString output;
    // A freshly started charon has no swanctl connections or secrets until they are loaded, so
    // without this step it would run but refuse the client. --noprompt keeps swanctl from waiting
    // for input that nobody gives.
    QCOMPARE(runTool(QStringLiteral("ip"),
                     {QStringLiteral("netns"), QStringLiteral("exec"), env("E2E_SERVER_NS"),
                      QStringLiteral("env"),
                      QStringLiteral("STRONGSWAN_CONF=") + dir + QStringLiteral("/strongswan.conf"),
                      QStringLiteral("swanctl"), QStringLiteral("--load-all"),
                      QStringLiteral("--noprompt"), QStringLiteral("--file"),
                      dir + QStringLiteral("/swanctl.conf"), QStringLiteral("--uri"),
                      QStringLiteral("unix://") + vici},
                     &output),
             0);
}

void NetworkManagerEndToEndTest::connectStatusAndDisconnectFromNewProcesses()
{
    const Run up = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                       {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                        QStringLiteral("--wait"), QStringLiteral("20")},
                       40000);
    QVERIFY2(up.exitCode == 0, qPrintable(up.errors));
    // The connect process has already exited at this point, so an address that is still there
    // shows that the tunnel does not depend on the client that started it.
    const QStringList vips = virtualAddresses();
    QVERIFY2(!vips.isEmpty(), qPrintable(up.errors));
    // The lookup on the internet saw the line's public address: traffic went through it.
    QCOMPARE(lookupAddress(up), env("E2E_SERVER"));
    QCOMPARE(up.lastStatus(), QStringLiteral("connected"));

    // This process knows nothing of the connect above except what lies in the data folder and in
    // NetworkManager, yet it must name the same server and public address.
    const Run status =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("status")}, 10000);
    QVERIFY2(status.exitCode == 0, qPrintable(status.errors));
    QCOMPARE(status.lastStatus(), QStringLiteral("connected"));
    QCOMPARE(status.last().value(QStringLiteral("backend")).toString(),
             QStringLiteral("NetworkManager"));
    QCOMPARE(status.last().value(QStringLiteral("server")).toString(), env("E2E_SERVER"));
    QCOMPARE(status.last().value(QStringLiteral("ip")).toString(), env("E2E_SERVER"));

    const Run down =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("disconnect")}, 20000);
    QVERIFY2(down.exitCode == 0, qPrintable(down.errors));
    QCOMPARE(down.lastStatus(), QStringLiteral("disconnected"));
    // The address may go slightly later than the disconnect command returns, so the check is
    // repeated for a while instead of made once.
    QTRY_VERIFY(virtualAddresses().isEmpty());

    // And up again from yet another process: nothing of the first tunnel is in the way.
    const Run again = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                          {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                           QStringLiteral("--wait"), QStringLiteral("20")},
                          40000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("disconnect")}, 20000)
                 .exitCode,
             0);
    QTRY_VERIFY(virtualAddresses().isEmpty());
}

void NetworkManagerEndToEndTest::wrongPasswordSaysTheLoginFailed()
{
    // The service lets the account connect, the VPN server refuses its password.
    const Run run = cli(env("E2E_WRONG_ACCOUNT"), env("E2E_WRONG_PASSWORD"),
                        {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                         QStringLiteral("--wait"), QStringLiteral("30")},
                        40000);
    // Exactly 1 is expected here, not just a failure, so a crash or a usage error with another
    // code does not pass for a refused login.
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + run.errors));
    QCOMPARE(run.lastStatus(), QStringLiteral("disconnected"));
    const QString error = run.errorMessage();
    // Compared with the full advice for LoginFailed, so the text for a timeout or for missing
    // secrets would fail the test even though the connection failed as well.
    QVERIFY2(error == NetworkManagerBackend::adviceFor(NetworkManager::VpnStateReason::LoginFailed),
             qPrintable(error + run.errors));
    // Ended by the refusal, not by the wait limit.
    QVERIFY2(run.ms < 20000, qPrintable(QString::number(run.ms)));
    QVERIFY(virtualAddresses().isEmpty());
}

void NetworkManagerEndToEndTest::noBaseConnectionIsSaidAtOnce()
{
    const QString base = env("E2E_NM_BASE");
    QCOMPARE(runTool(QStringLiteral("nmcli"),
                     {QStringLiteral("connection"), QStringLiteral("down"), base}),
             0);
    const Run run = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                        {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                         QStringLiteral("--wait"), QStringLiteral("30")},
                        40000);
    // The base connection comes back before the result of the run is checked. A failed check
    // leaves the function at once, and the tests after this one would then have no network.
    QCOMPARE(runTool(QStringLiteral("nmcli"),
                     {QStringLiteral("connection"), QStringLiteral("up"), base}),
             0);
    QVERIFY2(run.exitCode != 0, qPrintable(run.errors));
    // Without a network the service on the internet cannot be reached either: whichever the
    // client meets first, it says the network is missing, at once, and starts nothing.
    const QString error = run.errorMessage();
    QVERIFY2(error.contains(QLatin1String("Network unreachable")) ||
                 error.contains(QLatin1String("NetworkManager has no active network connection")),
             qPrintable(error + run.errors));
    QVERIFY2(!run.errors.contains(QLatin1String("profile is gone")), qPrintable(run.errors));
    // An empty status means that the client gave up before it printed a status line, which is as
    // good as "disconnected" here. "connecting" as the last word would not be.
    QVERIFY(run.lastStatus().isEmpty() || run.lastStatus() == QLatin1String("disconnected"));
    // Well below the 30 seconds of --wait, so a client that sat out its wait limit would fail
    // here.
    QVERIFY2(run.ms < 10000, qPrintable(QString::number(run.ms)));
}

void NetworkManagerEndToEndTest::fixedProfileIsRefusedNamingTheWay()
{
    const Run run = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                        {QStringLiteral("connect"), QStringLiteral("--fixed"),
                         QStringLiteral("--wait"), QStringLiteral("20")},
                        30000);
    QVERIFY2(run.exitCode != 0, qPrintable(run.errors));
    const QString error = run.errorMessage();
    // Both parts are needed: the first says what was refused, the second names the setting that
    // selects the other backend.
    QVERIFY2(error.contains(QLatin1String("fixed server")) &&
                 error.contains(QLatin1String("backend = strongswan")),
             qPrintable(error + run.errors));
    QVERIFY2(run.ms < 10000, qPrintable(QString::number(run.ms)));
    // No attempt: NetworkManager started nothing.
    QString active;
    // With these options nmcli prints one bare type per line for the active connections, so a
    // tunnel that had been started would show up as a line "vpn".
    QCOMPARE(
        runTool(QStringLiteral("nmcli"),
                {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("TYPE"),
                 QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("--active")},
                &active),
        0);
    QVERIFY2(!active.contains(QLatin1String("vpn")), qPrintable(active));
}

void NetworkManagerEndToEndTest::rotateConnectsThreeTimes()
{
    // The limit of 90000 ms is three cycles of 10 seconds held plus up to 20 seconds of waiting
    // for a connection: 3 x (10 + 20) = 90 seconds.
    const Run run = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                        {QStringLiteral("rotate"), QStringLiteral("--line"), env("E2E_SERVER"),
                         QStringLiteral("--cycle"), QStringLiteral("10"), QStringLiteral("--count"),
                         QStringLiteral("3"), QStringLiteral("--wait"), QStringLiteral("20"),
                         QStringLiteral("--disconnect-after")},
                        90000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QList<int> cycles;
    for (const QJsonObject &l : run.lines) {
        // The address of each cycle; "released" lines say how long it was held.
        if (!l.contains(QStringLiteral("cycle")) ||
            l.value(QStringLiteral("status")).toString() != QLatin1String("connected"))
            continue;
        cycles << l.value(QStringLiteral("cycle")).toInt();
        // Each time through the line the rotation keeps to.
        QCOMPARE(l.value(QStringLiteral("ip")).toString(), env("E2E_SERVER"));
    }
    // Comparing the whole list catches a skipped cycle, a repeated one and a wrong order, where a
    // count of three would not.
    QCOMPARE(cycles, (QList<int>{1, 2, 3}));
    // This follows from --disconnect-after, which has the rotation take down its last tunnel
    // before it exits.
    QCOMPARE(run.lastStatus(), QStringLiteral("disconnected"));
    QTRY_VERIFY(virtualAddresses().isEmpty());
}

void NetworkManagerEndToEndTest::unprivilegedUserConnects()
{
    // The profile is the user's own (NetworkManager lets only that user see and start it),
    // and the password reaches NetworkManager through that user's secret agent.
    const Run up = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                       {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                        QStringLiteral("--wait"), QStringLiteral("20")},
                       40000, true);
    QVERIFY2(up.exitCode == 0, qPrintable(up.errors));
    const QStringList vips = virtualAddresses();
    QVERIFY(!vips.isEmpty());
    QCOMPARE(lookupAddress(up), env("E2E_SERVER"));
    // Status and disconnect run as the same user as the connect, because they need its data folder
    // and a profile that other users cannot see.
    const Run status =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("status")}, 10000, true);
    QCOMPARE(status.lastStatus(), QStringLiteral("connected"));
    const Run down =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("disconnect")}, 20000, true);
    QVERIFY2(down.exitCode == 0, qPrintable(down.errors));
    QTRY_VERIFY(virtualAddresses().isEmpty());
}

void NetworkManagerEndToEndTest::droppedTunnelIsSeenAndEnded()
{
    // A client that keeps running (the desktop application): the backend in this process.
    QString error;
    const auto settings = ServiceSettings::load(env("E2E_NM_SETTINGS"), &error);
    QVERIFY2(settings, qPrintable(error));
    // The settings and the data path are process-wide, so both are set before the backend is
    // built. The temporary path keeps this run apart from the data of whoever runs the test.
    ServiceSettings::install(*settings);
    QTemporaryDir data;
    DataDirectory::setPath(data.path());
    // The VPN login does not use the plain password but the lower-case hex MD5 of the password
    // followed by the suffix from the settings. The CLI tests pass the plain password; here,
    // without the CLI, the test derives the secret itself.
    const QString secret =
        Encryption::md5String(env("E2E_PASSWORD") + settings->passwordSuffix).toLower();
    // The resolver answers from the event loop and not within the call, as a real secret store
    // may. It ignores the reference it is given, so the value of passwordReference below has no
    // influence. The secret is captured by value because the timer fires after the resolver has
    // returned.
    NetworkManagerBackend backend(
        QDBusConnection::systemBus(),
        [secret](const QByteArray &, std::function<void(const std::optional<QString> &)> done) {
            QTimer::singleShot(0, [done, secret] { done(secret); });
        });
    VpnProtocolIKEv2 profile;
    profile.username = env("E2E_ACCOUNT");
    profile.passwordReference = "password";
    profile.serverAddress = env("E2E_SERVER");
    profile.remoteIdentifier = env("E2E_SERVER");
    VpnConfiguration configuration;
    configuration.protocolConfiguration = profile;
    configuration.localizedDescription = QStringLiteral("Orvane代理");
    configuration.enabled = true;
    // The optional tells "no answer yet" from "answered without an error", which is an empty
    // string.
    std::optional<QString> saved;
    bool loaded = false;
    // Load, save and start run strictly one after another: the next step begins when the callback
    // of the one before has arrived.
    backend.load([&](const VpnConfiguration &, const QString &) { loaded = true; });
    QTRY_VERIFY(loaded);
    backend.save(configuration, [&](const QString &e) { saved = e; });
    QTRY_VERIFY(saved.has_value());
    QCOMPARE(*saved, QString());
    // Set up after the save, so that it records the problems reported from the start of the tunnel
    // onwards.
    QSignalSpy problems(&backend, &VpnBackend::problem);
    QVERIFY2(backend.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(backend.status(), VpnBackend::Connected, 20000);
    QVERIFY(!virtualAddresses().isEmpty());

    // Started before killResponder(), so the time reported includes the wait for the process to
    // disappear.
    QElapsedTimer sinceKill;
    sinceKill.start();
    killResponder();
    QTRY_COMPARE_WITH_TIMEOUT(backend.status(), VpnBackend::Disconnected, kDropLimitMs);
    qInfo("drop seen %lld ms after the responder was killed", sinceKill.elapsed());
    QVERIFY(!problems.isEmpty());
    // The last problem is the one that counts, since others may have been reported on the way
    // down.
    QVERIFY2(problems.last().at(0).toString().contains(QLatin1String("tunnel was lost")),
             qPrintable(problems.last().at(0).toString()));
    // Ended in NetworkManager too: nothing is left retrying.
    QTRY_VERIFY_WITH_TIMEOUT(virtualAddresses().isEmpty(), 10000);
    restartResponder();
}

void NetworkManagerEndToEndTest::deadTunnelIsSeenByANewProcess()
{
    // The client that connected has exited; the server dies afterwards.
    const Run up = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                       {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                        QStringLiteral("--wait"), QStringLiteral("20")},
                       40000);
    QVERIFY2(up.exitCode == 0, qPrintable(up.errors));
    killResponder();
    QElapsedTimer clock;
    clock.start();
    Run status;
    // Each round starts a new process, which has no history of the tunnel and must find out by
    // itself that the server is dead. The loop ends on another status than "connected" or at the
    // limit. An empty status from a failed command also ends it, and the comparison below then
    // fails.
    do {
        QTest::qWait(1000);
        status = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("status")}, 10000);
    } while (status.lastStatus() == QLatin1String("connected") && clock.elapsed() < kDropLimitMs);
    qInfo("a new process saw the dead tunnel %lld ms after the responder was killed",
          clock.elapsed());
    QCOMPARE(status.lastStatus(), QStringLiteral("disconnected"));
    QTRY_VERIFY_WITH_TIMEOUT(virtualAddresses().isEmpty(), 10000);
    // Leaves a working responder behind, as the test before this one does.
    restartResponder();
}

// Needs no display: a QCoreApplication is enough for the event loop that the timers, D-Bus replies
// and repeated checks rely on.
QTEST_GUILESS_MAIN(NetworkManagerEndToEndTest)
#include "NetworkManagerEndToEndTest.moc"
