// The shared manager over the simulated and strongSwan backends: one notification per status
// change, the HTTP session's connections ended when a tunnel comes or goes (not on a save),
// preferences that survive a new process, clear refusals, and the backend choice.
#include "../Discovery/LoopbackHost.h"
#include "Platform/DataDirectory.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/StrongSwanBackend.h"
#include "VPN/VpnManager.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives VpnManager through its public calls and watches the status, the signals, the shared HTTP
// session and the error texts. The helpers here build a profile, save it and wait for the
// callback, and supply a simulated backend with short delays; a start needs a saved, enabled
// profile first. The strongSwan checks need no daemon: they inspect the message that would be
// sent, the choice of CA certificates, or the refusal when the socket is absent. Data directory
// and service settings are process-wide, so they are set anew before each test.
VpnProtocolIKEv2 profile(const QString &server)
{
    VpnProtocolIKEv2 p;
    p.username = QStringLiteral("demo01");
    p.passwordReference = "ref-password";
    p.serverAddress = server;
    p.remoteIdentifier = server;
    return p;
}

// Leaves the manager with a saved profile, which start() requires. With enabled set to false the
// save still succeeds, and it is the later start that is refused.
void saveProfile(VpnManager &manager, const VpnProtocolIKEv2 &p, bool enabled = true)
{
    manager.setProtocolConfiguration(p);
    manager.setLocalizedDescription(QStringLiteral("Orvane代理"));
    manager.setEnabled(enabled);
    manager.setOnDemandEnabled(true);
    bool saved = false;
    // The placeholder makes the final comparison fail unless the callback really delivered an
    // empty error.
    QString error = QStringLiteral("not called");
    manager.saveToPreferences([&](const QString &e) {
        saved = true;
        error = e;
    });
    // Runs the event loop until the callback has come. The lambda writes to locals of this
    // function, so the wait must finish before it returns.
    QTRY_VERIFY(saved);
    QCOMPARE(error, QString());
}

// The delays are short but not zero, so the tests can see Connecting right after start() and
// Disconnecting right after stop(), and still finish quickly.
std::unique_ptr<SimulatedBackend> fastSimulation()
{
    auto backend = std::make_unique<SimulatedBackend>();
    backend->setDelays(50, 20);
    return backend;
}

} // namespace

// Qt Test calls init() before each test function and again before each data row, so no case sees
// the preferences another one saved.
class tst_VpnManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void simulatedTunnelSignalsEachChangeOnce();
    void tunnelChangesEndTheConnectionsOfTheOldPath();
    void connectionsAreOpenedAheadOnlyThroughATunnel();
    void preferencesSurviveANewProcess();
    void startIsRefused_data();
    void startIsRefused();
    void backendChoice_data();
    void backendChoice();
    void strongSwanWithoutItsSocketSaysWhatToDo();
    void strongSwanProfileMapping();
    void strongSwanServerCaCertificates_data();
    void strongSwanServerCaCertificates();

private:
    // Held by pointer so that init() can replace it; the previous directory and its contents are
    // deleted at that moment.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_VpnManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Must be set before a test creates its manager, since saved preferences are looked up under
    // this path.
    DataDirectory::setPath(m_dir->path());
    ServiceSettings s = ServiceSettings::generated(QStringLiteral("http://127.0.0.1:9/"));
    s.vpnBackend = QStringLiteral("simulated");
    // Nothing listens at this path in the fresh directory, so strongSwan counts as absent until a
    // test opens a socket there itself.
    s.strongswanSocket = m_dir->filePath(QStringLiteral("no-charon.vici"));
    ServiceSettings::install(s);
}

void tst_VpnManager::simulatedTunnelSignalsEachChangeOnce()
{
    VpnManager manager;
    manager.setBackend(fastSimulation());
    // Without a saved profile the status is Invalid; the save below is what moves it to
    // Disconnected.
    QCOMPARE(manager.connection().status(), VpnBackend::Invalid);

    QList<int> posted;
    // Context object of the connection. Declared after posted, it is destroyed first, which cuts
    // the connection before the list goes away and before the manager is torn down.
    QObject observer;
    QObject::connect(&manager, &VpnManager::statusChanged, &observer,
                     [&](VpnBackend::Status status) {
                         // The getter must already give the new status while the signal is being
                         // delivered, because receivers may ask the manager instead of using the
                         // argument.
                         QCOMPARE(status, manager.connection().status());
                         posted << status;
                     });

    saveProfile(manager, profile(QStringLiteral("127.0.0.2")));
    QCOMPARE(posted, QList<int>{VpnBackend::Disconnected});

    QString error;
    QVERIFY(manager.connection().start(&error));
    QCOMPARE(manager.connection().status(), VpnBackend::Connecting);
    // Calling start() while connecting succeeds but posts nothing; a second Connecting would show
    // up in the list compared at the end.
    QVERIFY(manager.connection().start(&error)); // a second start changes nothing
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);
    manager.connection().stop();
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Disconnected);
    // The exact list proves order and number together: one entry from the save, two from the
    // start, two from the stop.
    QCOMPARE(posted,
             (QList<int>{VpnBackend::Disconnected, VpnBackend::Connecting, VpnBackend::Connected,
                         VpnBackend::Disconnecting, VpnBackend::Disconnected}));
}

void tst_VpnManager::tunnelChangesEndTheConnectionsOfTheOldPath()
{
    VpnManager manager;
    manager.setBackend(fastSimulation());
    auto log = std::make_shared<RequestLog>();
    LoopbackHost silent(QStringLiteral("silent"), log);
    // Requests to this host stay open, so what ends them is the manager's reaction to a status
    // change.
    silent.setMode(LoopbackHost::Silent);
    // A request waiting on the shared session; endedAt records the status that ended it.
    QList<int> endedAt;
    auto waitOn = [&] {
        HttpClient::shared().get(QUrl(silent.url(QStringLiteral("/x"))), {},
                                 [&](const HttpResponse &r) {
                                     // Requests cut off by a path change end with this error,
                                     // which tells them apart from a timeout or a refused
                                     // connection.
                                     QCOMPARE(r.error, QNetworkReply::NetworkSessionFailedError);
                                     endedAt << manager.connection().status();
                                 },
                                 {60000, 0});
        // Waits until the host has logged the request, so that it is really in flight before the
        // status moves on. The target is one more than the entries logged so far.
        const qsizetype asked = log->entries.size() + 1;
        QTRY_COMPARE(log->entries.size(), asked);
    };

    // This first request is sent before the save and has to outlive both the save and the
    // negotiation.
    waitOn();
    // Saving the profile (no profile -> disconnected) changes no path either: the account
    // check that follows a save must get its answer.
    saveProfile(manager, profile(QStringLiteral("127.0.0.2")));
    QCOMPARE(manager.connection().status(), VpnBackend::Disconnected);
    QString error;
    QVERIFY(manager.connection().start(&error));
    // The negotiation changes no path yet: the request still waits.
    QCOMPARE(manager.connection().status(), VpnBackend::Connecting);
    // A single entry, Connected, shows that neither Disconnected nor Connecting ended the request
    // earlier.
    QTRY_COMPARE(endedAt, QList<int>{VpnBackend::Connected});
    waitOn();
    manager.connection().stop();
    // Compared without waiting: stop() ends the open requests before it returns, with the status
    // already at Disconnecting.
    QCOMPARE(endedAt, (QList<int>{VpnBackend::Connected, VpnBackend::Disconnecting}));
    // A request begun during the teardown still belongs to the old path, so it is ended once more
    // when Disconnected is reached.
    waitOn();
    QTRY_COMPARE(endedAt, (QList<int>{VpnBackend::Connected, VpnBackend::Disconnecting,
                                      VpnBackend::Disconnected}));
}

void tst_VpnManager::connectionsAreOpenedAheadOnlyThroughATunnel()
{
    VpnManager manager;
    manager.setBackend(fastSimulation());
    saveProfile(manager, profile(QStringLiteral("127.0.0.2")));
    auto log = std::make_shared<RequestLog>();
    LoopbackHost service(QStringLiteral("service"), log);
    // Connections are kept open, so the count grows through a newly opened one and not merely
    // through each request.
    service.setKeepAlive(true);
    service.answer(200, QByteArrayLiteral("{}"));
    LoopbackHost other(QStringLiteral("other"), log);
    other.answer(200, QByteArrayLiteral("{}"));
    // Sends one request and runs the event loop until it is answered or five seconds have passed;
    // the result tells which.
    auto ask = [](const LoopbackHost &host) {
        bool done = false;
        HttpClient::shared().get(QUrl(host.url(QStringLiteral("/x"))), {},
                                 [&done](const HttpResponse &) { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 5000);
    };
    QVERIFY(ask(service));
    QCOMPARE(service.connectionCount(), 1);

    // Up: the host asked last gets a connection over the tunnel at once, before it is asked.
    QString error;
    QVERIFY(manager.connection().start(&error));
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);
    // The count goes from 1 to 2 although nobody asked again; the log below still holds one
    // request.
    QTRY_COMPARE(service.connectionCount(), 2);
    QCOMPARE(log->entries.size(), 1);

    // Down (as in a change that breaks before it makes): no path through a tunnel, so nothing
    // is opened ahead; it would only go out beside the tunnel. Another host's answer comes
    // after any connection to the first would have been taken.
    manager.connection().stop();
    QTRY_COMPARE(manager.connection().status(), VpnBackend::Disconnected);
    QVERIFY(ask(other));
    QCOMPARE(service.connectionCount(), 2);
}

void tst_VpnManager::preferencesSurviveANewProcess()
{
    // Sets fields that profile() leaves alone, so the comparison after loading covers the shared
    // secret reference and the sleep setting as well.
    VpnProtocolIKEv2 fixed = profile(QStringLiteral("127.0.0.3"));
    fixed.sharedSecretReference = "ref-psk";
    fixed.disconnectOnSleep = false;
    {
        // The inner scope destroys the first manager, so the second can know the profile only from
        // what was stored on disk.
        VpnManager manager;
        manager.setBackend(fastSimulation());
        saveProfile(manager, fixed);
    }
    VpnManager again;
    // A different backend on purpose: the stored preferences are not tied to the one that was
    // active when they were saved. The empty resolver suffices as no tunnel is started.
    again.setBackend(std::make_unique<StrongSwanBackend>(VpnSecretResolver()));
    // Already Disconnected and not Invalid before loadFromPreferences() is called, so the saved
    // profile is noticed without an explicit load.
    QCOMPARE(again.connection().status(), VpnBackend::Disconnected);
    QString error = QStringLiteral("not called");
    again.loadFromPreferences([&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    QVERIFY(again.protocolConfiguration());
    QCOMPARE(*again.protocolConfiguration(), fixed);
    QCOMPARE(again.localizedDescription(), QStringLiteral("Orvane代理"));
    QVERIFY(again.isEnabled());
    QVERIFY(again.isOnDemandEnabled());
}

void tst_VpnManager::startIsRefused_data()
{
    // The situation is a keyword the test turns into steps; expected is a part of the error text,
    // not the whole message.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing saved") << "none"
                                   << "no VPN profile";
    QTest::newRow("profile disabled") << "disabled"
                                      << "disabled";
    QTest::newRow("still going down") << "disconnecting"
                                      << "taken down";
    QTest::newRow("no backend") << "nobackend"
                                << "NetworkManager";
}

void tst_VpnManager::startIsRefused()
{
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    VpnManager manager;
    if (situation == QLatin1String("nobackend")) {
        QString why;
        QVERIFY(!VpnManager::createBackend(QStringLiteral("auto"), &why));
        // The manager accepts a null backend together with the reason, and start() has to pass
        // that reason on to the user.
        manager.setBackend(nullptr, why);
    } else {
        manager.setBackend(fastSimulation());
    }
    if (situation == QLatin1String("disabled"))
        saveProfile(manager, profile(QStringLiteral("127.0.0.2")), false);
    if (situation == QLatin1String("disconnecting")) {
        // The only row that needs a live tunnel first: the start must come while the stop is still
        // under way, hence the check for Disconnecting right after it.
        saveProfile(manager, profile(QStringLiteral("127.0.0.2")));
        QVERIFY(manager.connection().start());
        QTRY_COMPARE(manager.connection().status(), VpnBackend::Connected);
        manager.connection().stop();
        QCOMPARE(manager.connection().status(), VpnBackend::Disconnecting);
    }
    QString error;
    // The refusal is immediate: start() returns false and fills in the error, with no status
    // change to wait for.
    QVERIFY(!manager.connection().start(&error));
    QVERIFY2(error.contains(expected), qPrintable(error));
}

void tst_VpnManager::backendChoice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("simulated") << "simulated"
                               << "simulated"
                               << "";
    QTest::newRow("strongswan") << "strongswan"
                                << "strongSwan"
                                << "";
    // No NetworkManager on this test's buses and no charon socket: both are named.
    QTest::newRow("auto finds nothing") << "auto"
                                        << ""
                                        << "strongswan_socket";
    // The kind "auto+socket" exists only in this table; the test opens the socket and then asks
    // for plain auto.
    QTest::newRow("auto finds charon's socket") << "auto+socket"
                                                << "strongSwan"
                                                << "";
    // The error lists the accepted names, so a mistyped setting can be corrected from the message
    // alone.
    QTest::newRow("unknown") << "openvpn"
                             << ""
                             << "networkmanager, strongswan, simulated or auto";
}

void tst_VpnManager::backendChoice()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, errorPart);
    // No NetworkManager on this test's system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvaneip-test-bus");
    // Stands in for charon by listening on the configured path. It must live until createBackend()
    // has looked for it, so it is declared outside the if.
    QLocalServer charon;
    if (kind == QLatin1String("auto+socket")) {
        QVERIFY(charon.listen(ServiceSettings::current().strongswanSocket));
        kind = QStringLiteral("auto");
    }
    QString error;
    const auto backend = VpnManager::createBackend(kind, &error);
    if (name.isEmpty()) {
        QVERIFY(!backend);
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        // With auto, the message has to name both candidates: the strongswan_socket part is
        // checked above, NetworkManager here.
        if (kind == QLatin1String("auto"))
            QVERIFY2(error.contains(QLatin1String("NetworkManager")), qPrintable(error));
    } else {
        QVERIFY(backend);
        QCOMPARE(backend->name(), name);
    }
}

void tst_VpnManager::strongSwanWithoutItsSocketSaysWhatToDo()
{
    VpnManager manager;
    manager.setBackend(std::make_unique<StrongSwanBackend>(VpnSecretResolver()));
    // Saving works without charon; only the start needs the socket.
    saveProfile(manager, profile(QStringLiteral("127.0.0.2")));
    QString error;
    QVERIFY(!manager.connection().start(&error));
    // The message gives both the path that was tried and the setting that changes it, so the user
    // knows where to look.
    QVERIFY2(error.contains(ServiceSettings::current().strongswanSocket), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("strongswan_socket")), qPrintable(error));
    // A refused start leaves no trace: the status does not hang at Connecting.
    QCOMPARE(manager.connection().status(), VpnBackend::Disconnected);
}

void tst_VpnManager::strongSwanProfileMapping()
{
    // The account-bound profile: server by certificate (our CA), identity = its address.
    const ViciMessage account = StrongSwanBackend::connectionMessage(
        profile(QStringLiteral("10.77.0.1")), "-----BEGIN CERTIFICATE-----");
    const ViciMessage *conn = account.findSection("orvaneip");
    QVERIFY(conn);
    QCOMPARE(conn->list("remote_addrs"), QList<QByteArray>{"10.77.0.1"});
    // IPv4 and IPv6 addresses from the server, and both families through the tunnel.
    QCOMPARE(conn->list("vips"), (QList<QByteArray>{"0.0.0.0", "::"}));
    // Dead-peer detection every 30 s; a dead server clears the tunnel.
    QCOMPARE(conn->value("dpd_delay"),
             QByteArray::number(StrongSwanBackend::DeadPeerDelaySeconds) + 's');
    // The action on a dead peer is set on the child, while the delay above belongs to the
    // connection.
    QCOMPARE(conn->findSection("children")->findSection("orvaneip")->value("dpd_action"),
             QByteArray("clear"));
    // The account's name travels in eap_id; the password has no place in this message.
    QCOMPARE(conn->findSection("local-1")->value("auth"), QByteArray("eap-mschapv2"));
    QCOMPARE(conn->findSection("local-1")->value("eap_id"), QByteArray("demo01"));
    QCOMPARE(conn->findSection("remote-1")->value("auth"), QByteArray("pubkey"));
    QCOMPARE(conn->findSection("remote-1")->value("id"), QByteArray("10.77.0.1"));
    QCOMPARE(conn->findSection("remote-1")->list("cacerts"),
             QList<QByteArray>{"-----BEGIN CERTIFICATE-----"});
    QCOMPARE(conn->findSection("children")->findSection("orvaneip")->list("remote_ts"),
             (QList<QByteArray>{"0.0.0.0/0", "::/0"}));
    // The next line of a change comes up under the other name, its child too.
    const ViciMessage next = StrongSwanBackend::connectionMessage(
        profile(QStringLiteral("10.77.0.9")), QByteArray(), StrongSwanBackend::AlternateName);
    // The name has to differ throughout so that both connections can be loaded side by side during
    // a change.
    QVERIFY(!next.findSection("orvaneip"));
    QVERIFY(next.findSection("orvaneip-2")->findSection("children")->findSection("orvaneip-2"));

    // A bundle goes to charon as one certificate per list item.
    const QByteArray first = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----";
    const QByteArray second = "-----BEGIN CERTIFICATE-----\nBBBB\n-----END CERTIFICATE-----";
    const ViciMessage bundle = StrongSwanBackend::connectionMessage(
        profile(QStringLiteral("10.77.0.1")), "# our CAs\n" + first + "\n\n" + second + "\n");
    // The comment line and the blank lines between the certificates are dropped, and each item
    // ends with exactly one line break.
    QCOMPARE(bundle.findSection("orvaneip")->findSection("remote-1")->list("cacerts"),
             (QList<QByteArray>{first + '\n', second + '\n'}));

    // The fixed profile: server by the shared secret, no certificate constraint.
    VpnProtocolIKEv2 fixed = profile(QStringLiteral("10.77.0.9"));
    // The shared secret reference alone switches the server's authentication from pubkey to psk.
    fixed.sharedSecretReference = "ref-psk";
    const ViciMessage psk = StrongSwanBackend::connectionMessage(fixed, QByteArray());
    QCOMPARE(psk.findSection("orvaneip")->findSection("remote-1")->value("auth"),
             QByteArray("psk"));
    QVERIFY(psk.findSection("orvaneip")->findSection("remote-1")->list("cacerts").isEmpty());
}

void tst_VpnManager::strongSwanServerCaCertificates_data()
{
    // setting: "file" (ours.pem), "text", "missing" (a file that is not there) or empty;
    // bundle: whether the system's bundle exists. Answers "ours", "system", "" or an error.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<QString>("trusted");
    QTest::newRow("setting names a file") << "file" << true << "ours";
    QTest::newRow("setting holds the PEM text") << "text" << true << "ours";
    QTest::newRow("no setting: the system's bundle") << "" << true << "system";
    QTest::newRow("no setting, no bundle: charon's own") << "" << false << "";
    QTest::newRow("a file that is not there") << "missing" << true << "error: ca_certificate";
    // VICI gives a value a 16-bit length, at most 65535 bytes, and the 70000 characters built
    // below exceed that.
    QTest::newRow("a certificate charon cannot take") << "huge" << true << "error: 64 KiB";
}

void tst_VpnManager::strongSwanServerCaCertificates()
{
    QFETCH(QString, setting);
    QFETCH(bool, bundle);
    QFETCH(QString, trusted);
    const QByteArray ours = "-----BEGIN CERTIFICATE-----\nOURS\n-----END CERTIFICATE-----\n";
    const QByteArray system = "-----BEGIN CERTIFICATE-----\nSYSTEM\n-----END CERTIFICATE-----\n";
    QTemporaryDir dir;
    // The file is closed when the lambda ends, so its content is on disk before the certificates
    // are read.
    auto write = [&dir](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("ours.pem"), ours);
    // Without this file the bundle path still gets passed on, but points to nothing. That gives an
    // empty result without an error, whereas a missing file named by the setting is an error.
    if (bundle)
        write(QStringLiteral("bundle.crt"), system);
    // One setting takes either a path or the PEM text itself. An empty keyword matches no branch
    // and gives an empty value, meaning no setting.
    const QString value =
        setting == QLatin1String("file")      ? dir.filePath("ours.pem")
        : setting == QLatin1String("text")    ? QString::fromLatin1(ours)
        : setting == QLatin1String("missing") ? dir.filePath("gone.pem")
        : setting == QLatin1String("huge")
            ? QString::fromLatin1("-----BEGIN CERTIFICATE-----\n" + QByteArray(70000, 'A') +
                                  "\n-----END CERTIFICATE-----\n")
            : QString();
    QString error;
    const QByteArray ca =
        StrongSwanBackend::serverCaCertificates(value, dir.filePath("bundle.crt"), &error);
    // The prefix "error: " is 7 characters long, so mid(7) leaves the part to search for: "error:
    // 64 KiB" becomes "64 KiB". In these rows no certificate may come back, not even the system's
    // as a fallback.
    if (trusted.startsWith(QLatin1String("error: "))) {
        QVERIFY(ca.isEmpty());
        QVERIFY2(error.contains(trusted.mid(7)), qPrintable(error));
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(ca, trusted == QLatin1String("ours")     ? ours
                 : trusted == QLatin1String("system") ? system
                                                      : QByteArray());
}

QTEST_GUILESS_MAIN(tst_VpnManager)
#include "tst_VpnManager.moc"
