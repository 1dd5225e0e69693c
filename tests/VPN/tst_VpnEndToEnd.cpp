// A real IKEv2 tunnel brought up, checked and rotated by the client, driven through its CLI as
// a user's script would: run inside the client's namespace by tests/support/tunnel-rig.sh, the
// service on the internet, its lookup reporting the public address a request came from.
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Encryption.h"
#include "VPN/EndToEndCli.h"
#include "VPN/StrongSwanBackend.h"
#include "VPN/VpnManager.h"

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

namespace {

using EndToEnd::env;
using EndToEnd::Run;
using EndToEnd::virtualAddresses;

// The backend in this process, on the client's charon, with the account's profile saved.
bool inProcessManager(VpnManager &manager, const QTemporaryDir &data)
{
    QString error;
    const auto settings = ServiceSettings::load(env("E2E_SETTINGS"), &error);
    if (!settings)
        return false;
    ServiceSettings::install(*settings);
    DataDirectory::setPath(data.path());
    const QString secret =
        Encryption::md5String(env("E2E_PASSWORD") + settings->passwordSuffix).toLower();
    manager.setBackend(std::make_unique<StrongSwanBackend>(
        [secret](const QByteArray &, std::function<void(const std::optional<QString> &)> done) {
            QTimer::singleShot(0, [done, secret] { done(secret); });
        }));
    VpnProtocolIKEv2 profile;
    profile.username = env("E2E_ACCOUNT");
    profile.passwordReference = "password";
    profile.serverAddress = env("E2E_SERVER");
    profile.remoteIdentifier = env("E2E_SERVER");
    manager.setProtocolConfiguration(profile);
    manager.setEnabled(true);
    bool saved = false;
    manager.saveToPreferences([&](const QString &) { saved = true; });
    return QTest::qWaitFor([&] { return saved; }, 5000);
}

} // namespace

class tst_VpnEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectCheckAndDisconnect();
    void refusedPasswordEndsDisconnected();
    void rotateConnectsThreeTimes();
    void fixedProfileByTheSharedSecret();
    void stopDuringTheStartEndsDisconnected_data();
    void stopDuringTheStartEndsDisconnected();
    void serverOfACaTheSystemDoesNotTrustIsRefused();
    void charonRestartIsNoticed();
    // Last: the server's charon does not come back.
    void deadServerIsNoticedOnAnIdleTunnel();

private:
    Run cli(const QString &user, const QString &password, const QStringList &command,
            int timeoutMs);
    QTemporaryDir m_data;
};

void tst_VpnEndToEnd::initTestCase()
{
    if (env("E2E_DIR").isEmpty())
        QSKIP("run through tests/support/tunnel-rig.sh (needs root and network namespaces)");
    QVERIFY(m_data.isValid());
}

Run tst_VpnEndToEnd::cli(const QString &user, const QString &password, const QStringList &command,
                         int timeoutMs)
{
    EndToEnd::leakProtectionOff(env("E2E_CLI"), env("E2E_SETTINGS"), m_data.filePath(user));
    return EndToEnd::runCli(env("E2E_CLI"),
                            QStringList{QStringLiteral("--config"), env("E2E_SETTINGS"),
                                        QStringLiteral("--data-dir"), m_data.filePath(user),
                                        QStringLiteral("--no-discover"), QStringLiteral("--json"),
                                        QStringLiteral("--user"), user,
                                        QStringLiteral("--password-stdin")} +
                                command,
                            password, timeoutMs);
}

void tst_VpnEndToEnd::connectCheckAndDisconnect()
{
    const Run up = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                       {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                        QStringLiteral("--wait"), QStringLiteral("20")},
                       40000);
    QVERIFY2(up.exitCode == 0, qPrintable(up.errors));
    QVERIFY(!up.lines.isEmpty());
    const QStringList vips = virtualAddresses();
    QCOMPARE(vips.size(), 1);
    // The lookup on the internet saw the request come through the line: its public address.
    const QJsonObject last = up.lines.last();
    QCOMPARE(last.value(QStringLiteral("status")).toString(), QStringLiteral("connected"));
    QCOMPARE(last.value(QStringLiteral("ip")).toString(), env("E2E_SERVER"));
    QStringList statuses;
    for (const QJsonObject &l : up.lines)
        statuses << l.value(QStringLiteral("status")).toString();
    QVERIFY2(statuses.contains(QStringLiteral("connecting")), qPrintable(statuses.join(',')));

    // A new process sees the tunnel the first one left up, and takes it down.
    const Run status =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("status")}, 10000);
    QCOMPARE(status.exitCode, 0);
    QCOMPARE(status.lines.last().value(QStringLiteral("status")).toString(),
             QStringLiteral("connected"));
    QCOMPARE(status.lines.last().value(QStringLiteral("server")).toString(), env("E2E_SERVER"));
    QCOMPARE(status.lines.last().value(QStringLiteral("ip")).toString(), env("E2E_SERVER"));
    const Run down =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("disconnect")}, 20000);
    QVERIFY2(down.exitCode == 0, qPrintable(down.errors));
    QCOMPARE(down.lines.last().value(QStringLiteral("status")).toString(),
             QStringLiteral("disconnected"));
    QTRY_VERIFY(virtualAddresses().isEmpty());
}

void tst_VpnEndToEnd::refusedPasswordEndsDisconnected()
{
    // The service lets the account connect, the VPN server refuses its password.
    const Run run = cli(env("E2E_WRONG_ACCOUNT"), env("E2E_WRONG_PASSWORD"),
                        {QStringLiteral("connect"), QStringLiteral("--line"), env("E2E_SERVER"),
                         QStringLiteral("--wait"), QStringLiteral("30")},
                        40000);
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + run.errors));
    QVERIFY(!run.lines.isEmpty());
    // The tunnel's last state, then the one error object with the cause.
    QCOMPARE(run.lines.at(run.lines.size() - 2).value(QStringLiteral("status")).toString(),
             QStringLiteral("disconnected"));
    const QJsonObject error = run.lines.last().value(QStringLiteral("error")).toObject();
    QCOMPARE(error.value(QStringLiteral("kind")).toString(), QStringLiteral("refused"));
    QVERIFY2(!error.value(QStringLiteral("message")).toString().isEmpty(), qPrintable(run.errors));
    // Ended by the refusal, not by the wait limit.
    QVERIFY2(run.ms < 20000, qPrintable(QString::number(run.ms)));
    QVERIFY(virtualAddresses().isEmpty());
}

void tst_VpnEndToEnd::rotateConnectsThreeTimes()
{
    const Run run = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                        {QStringLiteral("rotate"), QStringLiteral("--line"), env("E2E_SERVER"),
                         QStringLiteral("--cycle"), QStringLiteral("10"), QStringLiteral("--count"),
                         QStringLiteral("3"), QStringLiteral("--wait"), QStringLiteral("20"),
                         QStringLiteral("--disconnect-after")},
                        90000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QList<int> cycles;
    QStringList addresses;
    int connecting = 0;
    int downBeforeTheLast = 0;
    for (const QJsonObject &l : run.lines) {
        const QString status = l.value(QStringLiteral("status")).toString();
        if (l.contains(QStringLiteral("cycle")) && status == QLatin1String("connected")) {
            cycles << l.value(QStringLiteral("cycle")).toInt();
            addresses << l.value(QStringLiteral("ip")).toString();
        }
        if (status == QLatin1String("connecting"))
            ++connecting;
        if (status == QLatin1String("disconnecting") && cycles.size() < 3)
            ++downBeforeTheLast;
    }
    QCOMPARE(cycles, (QList<int>{1, 2, 3}));
    // Each next tunnel came up beside the one in use (to the same server: an IKE_SA of its
    // own): one negotiation the status shows, and no teardown until the end; each time
    // through the line the rotation keeps to.
    QCOMPARE(connecting, 1);
    QCOMPARE(downBeforeTheLast, 0);
    for (const QString &a : addresses)
        QCOMPARE(a, env("E2E_SERVER"));
    // Three addresses, each held for a cycle of ten seconds.
    QVERIFY2(run.ms >= 30000, qPrintable(QString::number(run.ms)));
    QCOMPARE(run.lines.last().value(QStringLiteral("status")).toString(),
             QStringLiteral("disconnected"));
    QTRY_VERIFY(virtualAddresses().isEmpty());
}

void tst_VpnEndToEnd::fixedProfileByTheSharedSecret()
{
    // No account check: the server is authenticated by the shared secret of the settings.
    const Run up = cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"),
                       {QStringLiteral("connect"), QStringLiteral("--fixed"),
                        QStringLiteral("--wait"), QStringLiteral("20")},
                       40000);
    QVERIFY2(up.exitCode == 0, qPrintable(up.errors));
    QCOMPARE(virtualAddresses().size(), 1);
    // The fixed server sits beside the first line, behind the same public address.
    QCOMPARE(up.lines.last().value(QStringLiteral("ip")).toString(), env("E2E_SERVER"));
    const Run status =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("status")}, 10000);
    QCOMPARE(status.lines.last().value(QStringLiteral("server")).toString(),
             env("E2E_FIXED_SERVER"));
    QCOMPARE(status.lines.last().value(QStringLiteral("profile")).toString(),
             QStringLiteral("Quessa代理"));
    const Run down =
        cli(env("E2E_ACCOUNT"), env("E2E_PASSWORD"), {QStringLiteral("disconnect")}, 20000);
    QCOMPARE(down.exitCode, 0);
    QTRY_VERIFY(virtualAddresses().isEmpty());
}

void tst_VpnEndToEnd::stopDuringTheStartEndsDisconnected_data()
{
    QTest::addColumn<int>("afterMs"); // -1: at once, before the secrets are resolved
    QTest::newRow("at once") << -1;
    QTest::newRow("while negotiating") << 5;
    QTest::newRow("after the tunnel came up") << 1000;
}

void tst_VpnEndToEnd::stopDuringTheStartEndsDisconnected()
{
    QFETCH(int, afterMs);
    QTemporaryDir data;
    VpnManager manager;
    QVERIFY(inProcessManager(manager, data));
    QString error;
    QVERIFY2(manager.connection().start(&error), qPrintable(error));
    if (afterMs >= 0)
        QTest::qWait(afterMs);
    // The stop must come while negotiating, or the row proves nothing.
    if (afterMs >= 0 && afterMs < 1000)
        QCOMPARE(manager.connection().status(), VpnBackend::Connecting);
    if (afterMs >= 1000)
        QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);
    manager.connection().stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Disconnected, 5000);
    QTRY_VERIFY(virtualAddresses().isEmpty());
    // Nothing is left in charon that a later start would trip over.
    QVERIFY2(manager.connection().start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Connected, 10000);
    manager.connection().stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Disconnected, 5000);
}

void tst_VpnEndToEnd::serverOfACaTheSystemDoesNotTrustIsRefused()
{
    // Without the CA setting the server is checked against the system's bundle, which does
    // not hold the CA this test made: charon takes the whole bundle, then refuses the server.
    QTemporaryDir data;
    VpnManager manager;
    QVERIFY(inProcessManager(manager, data));
    ServiceSettings settings = ServiceSettings::current();
    settings.caCertificate.clear();
    ServiceSettings::install(settings);
    QSignalSpy problems(&manager, &VpnManager::problem);
    QString error;
    QVERIFY2(manager.connection().start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty(), 15000);
    const QString problem = problems.first().at(0).toString();
    QVERIFY2(problem.startsWith(QLatin1String("the VPN server did not accept the connection")),
             qPrintable(problem));
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Disconnected, 5000);
    QVERIFY(virtualAddresses().isEmpty());
    // The refusal is the certificate's: the client's charon found no trusted key for the
    // server (its log may reach the file a moment later).
    const auto refusedCertificate = [] {
        QFile log(env("E2E_DIR") + QStringLiteral("/c/charon.log"));
        const QByteArray server = env("E2E_SERVER").toUtf8();
        if (!log.open(QIODevice::ReadOnly))
            return false;
        const QByteArray lines = log.readAll();
        // Which of the system's CAs charon tries first decides the words.
        // ("no trusted RSA/ED25519/... public key found for").
        return (lines.contains("no trusted ") &&
                lines.contains(" public key found for '" + server + '\'')) ||
               lines.contains("constraint check failed: peer not authenticated by CA");
    };
    if (!QTest::qWaitFor(refusedCertificate, 15000)) {
        QFile log(env("E2E_DIR") + QStringLiteral("/c/charon.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QByteArray said;
        for (const QByteArray &line : log.readAll().split('\n'))
            if (line.contains("[IKE]") && !line.contains("cert request"))
                said += line + '\n';
        QFAIL(qPrintable("no certificate refusal in charon's log:\n" + said.right(3000)));
    }
}

void tst_VpnEndToEnd::charonRestartIsNoticed()
{
    QTemporaryDir data;
    VpnManager manager;
    QVERIFY(inProcessManager(manager, data));
    QString error;
    QVERIFY2(manager.connection().start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Connected, 10000);

    // charon goes away: the tunnel is gone with it.
    const qint64 old = env("E2E_CLIENT_CHARON_PID").toLongLong();
    QVERIFY(old > 0);
    QCOMPARE(::kill(pid_t(old), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Disconnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(old), 0) != 0, 10000);

    // A new charon on the same socket: the backend finds it again and can start once more.
    QFile::remove(env("E2E_CLIENT_VICI"));
    QProcess charon;
    charon.setProgram(env("E2E_CHARON"));
    charon.setStandardOutputFile(QProcess::nullDevice());
    charon.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    QVERIFY(charon.startDetached(&pid));
    // Recorded with its start time, so that the teardown never signals a reused PID.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    const QByteArray fields = stat.readAll();
    const QByteArray start = fields.mid(fields.lastIndexOf(") ") + 2).split(' ').value(19);
    QVERIFY(!start.isEmpty());
    QFile pids(env("E2E_DIR") + QStringLiteral("/extra.pids"));
    QVERIFY(pids.open(QIODevice::Append));
    pids.write(QByteArray::number(pid) + ' ' + start + '\n');
    pids.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(env("E2E_CLIENT_VICI")), 5000);
    QVERIFY2(manager.connection().start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Connected, 10000);
    QCOMPARE(virtualAddresses().size(), 1);
    manager.connection().stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Disconnected, 5000);
}

void tst_VpnEndToEnd::deadServerIsNoticedOnAnIdleTunnel()
{
    QTemporaryDir data;
    VpnManager manager;
    QVERIFY(inProcessManager(manager, data));
    QString error;
    QVERIFY2(manager.connection().start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Connected, 10000);

    // The server dies without a word and nothing is sent: only dead-peer detection can tell.
    const qint64 server = env("E2E_SERVER_CHARON_PID").toLongLong();
    QVERIFY(server > 0);
    QCOMPARE(::kill(pid_t(server), SIGKILL), 0);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.connection().status(), VpnBackend::Disconnected, 60000);
    // A check after 30 s idle and the test charon's two short retransmits.
    qInfo("the dead server was noticed after %.1f s", double(clock.elapsed()) / 1000.0);
    QVERIFY2(clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(virtualAddresses().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VpnEndToEnd)
#include "tst_VpnEndToEnd.moc"
