// The privileged firewall helper on a private system bus, activated by D-Bus and checked by a
// mocked polkit, holding its table in a client namespace beside an outside one that counts
// what reaches it: run by tests/support/firewall-netns.sh, never in the machine's namespace.
#include "Firewall/FirewallHelper.h"
#include "FirewallNetns.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace FirewallNetns;

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

FirewallHelper::Error wait(FirewallHelper &helper,
                           const std::function<void(FirewallHelper::Done)> &call)
{
    Q_UNUSED(helper);
    std::optional<FirewallHelper::Error> result;
    call([&](const FirewallHelper::Error &e) { result = e; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
        return {FirewallHelper::Error::Failed, QStringLiteral("no answer")};
    return *result;
}

std::optional<FirewallHelper::State> stateOf(FirewallHelper &helper)
{
    std::optional<FirewallHelper::State> state;
    bool done = false;
    helper.state([&](const std::optional<FirewallHelper::State> &s, const FirewallHelper::Error &) {
        state = s;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return std::nullopt;
    return state;
}

void allowPolkit(const QStringList &actions)
{
    QDBusInterface mock(QStringLiteral("org.freedesktop.PolicyKit1"),
                        QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                        QStringLiteral("org.freedesktop.DBus.Mock"), QDBusConnection::systemBus());
    mock.call(QStringLiteral("SetAllowed"), actions);
}

// A gdbus call to the helper as the user nobody; its exit code, and its output in *out.
int callAsNobody(const QString &method, const QStringList &arguments, QByteArray *out)
{
    int code = 0;
    *out = run(QStringLiteral("setpriv"),
               QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral("gdbus"),
                           QStringLiteral("call"), QStringLiteral("--system"),
                           QStringLiteral("--dest"), QLatin1String(FirewallHelper::ServiceName),
                           QStringLiteral("--object-path"),
                           QLatin1String(FirewallHelper::ObjectPath), QStringLiteral("--method"),
                           QLatin1String(FirewallHelper::Interface) + QLatin1Char('.') + method} +
                   arguments,
               {}, &code);
    return code;
}

} // namespace

class tst_FirewallHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void enableMoveAndDisable();
    void onlyTheAllowedLeavesTheMachine();
    void anotherAcceptingTableDoesNotOpenOurs();
    void malformedArgumentsChangeNothing_data();
    void malformedArgumentsChangeNothing();
    void unauthorisedCallerIsRefused();
    void tableOutlivesTheHelper();

private:
    FirewallHelper m_helper;
};

void tst_FirewallHelper::initTestCase()
{
    if (env("FIREWALL_BUS_DIR").isEmpty() || env("OUTSIDE_NS").isEmpty())
        QSKIP("run through tests/support/firewall-netns.sh (needs root and network namespaces)");
}

void tst_FirewallHelper::cleanup()
{
    allowPolkit({});
    wait(m_helper, [&](FirewallHelper::Done d) { m_helper.disable(d); });
    run(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")},
        "table inet other\ndelete table inet other\n");
}

void tst_FirewallHelper::enableMoveAndDisable()
{
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, QStringLiteral("ipsec0"), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    QVERIFY(ourTable().contains("policy drop"));
    auto state = stateOf(m_helper);
    QVERIFY(state && state->enabled);
    QCOMPARE(state->servers, QStringList{QStringLiteral("10.77.0.1")});
    QCOMPARE(state->tunnel, QStringLiteral("ipsec0"));
    QCOMPARE(state->allowLan, false);

    // The next line of a rotation: only the servers change.
    e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.updateServers({QStringLiteral("10.77.0.9"), QStringLiteral("FD77:0::9")}, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    state = stateOf(m_helper);
    QVERIFY(state && state->enabled);
    QCOMPARE(state->servers, (QStringList{QStringLiteral("10.77.0.9"), QStringLiteral("fd77::9")}));
    QCOMPARE(state->tunnel, QStringLiteral("ipsec0"));

    e = wait(m_helper, [&](FirewallHelper::Done d) { m_helper.disable(d); });
    QVERIFY2(!e, qPrintable(e.message));
    QVERIFY(ourTable().isEmpty());
    state = stateOf(m_helper);
    QVERIFY(state && !state->enabled);
    // Moving servers of a table that is not there says so, and puts nothing up.
    e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.updateServers({QStringLiteral("10.77.0.1")}, d);
    });
    QCOMPARE(e.kind, FirewallHelper::Error::NotEnabled);
    QVERIFY(ourTable().isEmpty());
}

void tst_FirewallHelper::onlyTheAllowedLeavesTheMachine()
{
    const QString lan = env("OUTSIDE_LAN");
    const QString net = env("OUTSIDE_NET");
    // The LAN's host is also the allowed IKE server here.
    auto e =
        wait(m_helper, [&](FirewallHelper::Done d) { m_helper.enable({lan}, QString(), true, d); });
    QVERIFY2(!e, qPrintable(e.message));
    const quint64 before = outsideTotal();
    const quint64 dnsBefore = outsideCount(QStringLiteral("dns"));
    sendUdp(net, 9);                  // the internet
    sendUdp(env("OUTSIDE_NET6"), 9);  // the internet over IPv6
    sendUdp(lan, 53);                 // the LAN's resolver
    sendUdp(env("OUTSIDE_LAN6"), 53); // and over IPv6
    sendUdp(net, 500);                // IKE to a server not allowed
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress(net), 80);
    QTest::qWait(300);
    tcp.abort(); // no retransmitted SYN later, when the way is open again
    QCOMPARE(outsideTotal(), before);
    QCOMPARE(outsideCount(QStringLiteral("dns")), dnsBefore);
    QVERIFY(stateOf(m_helper)->droppedPackets >= 5);

    // The LAN (allowed), IKE to the allowed server.
    sendUdp(lan, 9);
    QTRY_COMPARE(outsideTotal(), before + 1);
    sendUdp(lan, 4500);
    QTRY_COMPARE(outsideTotal(), before + 2);

    // Without LAN access only IKE to the server is let out.
    e = wait(m_helper,
             [&](FirewallHelper::Done d) { m_helper.enable({lan}, QString(), false, d); });
    QVERIFY2(!e, qPrintable(e.message));
    sendUdp(lan, 9);
    QTest::qWait(300);
    QCOMPARE(outsideTotal(), before + 2);
    sendUdp(lan, 500);
    QTRY_COMPARE(outsideTotal(), before + 3);

    // Our table gone, everything flows again.
    e = wait(m_helper, [&](FirewallHelper::Done d) { m_helper.disable(d); });
    QVERIFY2(!e, qPrintable(e.message));
    sendUdp(net, 9);
    QTRY_COMPARE(outsideTotal(), before + 4);
}

void tst_FirewallHelper::anotherAcceptingTableDoesNotOpenOurs()
{
    int code = 0;
    run(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")},
        "table inet other {\n chain output {\n  type filter hook output priority -100; policy "
        "accept;\n  accept\n }\n}\n",
        &code);
    QCOMPARE(code, 0);
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const quint64 before = outsideTotal();
    sendUdp(env("OUTSIDE_NET"), 9);
    QTest::qWait(300);
    QCOMPARE(outsideTotal(), before);

    // Disabling takes only ours away.
    e = wait(m_helper, [&](FirewallHelper::Done d) { m_helper.disable(d); });
    QVERIFY2(!e, qPrintable(e.message));
    const QByteArray other = run(QStringLiteral("nft"),
                                 {QStringLiteral("list"), QStringLiteral("table"),
                                  QStringLiteral("inet"), QStringLiteral("other")},
                                 {}, &code);
    QCOMPARE(code, 0);
    QVERIFY(other.contains("accept"));
    sendUdp(env("OUTSIDE_NET"), 9);
    QTRY_COMPARE(outsideTotal(), before + 1);
}

void tst_FirewallHelper::malformedArgumentsChangeNothing_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("tunnel");
    QTest::newRow("a command after the address")
        << QStringList{QStringLiteral("10.0.0.1; flush ruleset")} << QString();
    QTest::newRow("an element list")
        << QStringList{QStringLiteral("10.0.0.1 } ; add")} << QString();
    QTest::newRow("a name") << QStringList{QStringLiteral("vpn.example")} << QString();
    QTest::newRow("a prefix") << QStringList{QStringLiteral("10.0.0.0/8")} << QString();
    QTest::newRow("a shortened address") << QStringList{QStringLiteral("10.1")} << QString();
    QTest::newRow("unspecified") << QStringList{QStringLiteral("0.0.0.0")} << QString();
    QTest::newRow("multicast") << QStringList{QStringLiteral("ff02::1")} << QString();
    QTest::newRow("IPv4 inside IPv6")
        << QStringList{QStringLiteral("::ffff:10.0.0.1")} << QString();
    QTest::newRow("empty address") << QStringList{QString()} << QString();
    QStringList many;
    for (int i = 1; i <= 17; ++i)
        many << QStringLiteral("10.0.0.%1").arg(i);
    QTest::newRow("too many servers") << many << QString();
    QTest::newRow("an interface name of 20 characters")
        << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("abcdefghijklmnopqrst");
    QTest::newRow("a quote in the interface")
        << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("tun\"; flush");
    QTest::newRow("a slash in the interface")
        << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("tun/0");
    QTest::newRow("dot dot") << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("..");
}

void tst_FirewallHelper::malformedArgumentsChangeNothing()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, tunnel);
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, QStringLiteral("ipsec0"), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const QByteArray before = ourTable();

    e = wait(m_helper, [&](FirewallHelper::Done d) { m_helper.enable(servers, tunnel, true, d); });
    QCOMPARE(e.kind, FirewallHelper::Error::Invalid);
    QVERIFY(!e.message.isEmpty());
    QCOMPARE(ourTable(), before);
    if (tunnel.isEmpty()) {
        e = wait(m_helper, [&](FirewallHelper::Done d) { m_helper.updateServers(servers, d); });
        QCOMPARE(e.kind, FirewallHelper::Error::Invalid);
        QCOMPARE(ourTable(), before);
    }
}

void tst_FirewallHelper::unauthorisedCallerIsRefused()
{
    QByteArray out;
    QVERIFY(callAsNobody(
                QStringLiteral("Enable"),
                {QStringLiteral("['10.77.0.1']"), QStringLiteral("''"), QStringLiteral("false")},
                &out) != 0);
    QVERIFY2(out.contains("NotAuthorized"), out.constData());
    QVERIFY(ourTable().isEmpty());
    // Put up by root, it cannot be taken down or moved by the refused caller either.
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const QByteArray before = ourTable();
    QVERIFY(callAsNobody(QStringLiteral("Disable"), {}, &out) != 0);
    QVERIFY2(out.contains("NotAuthorized"), out.constData());
    QVERIFY(callAsNobody(QStringLiteral("UpdateServers"), {QStringLiteral("['10.0.0.1']")}, &out) !=
            0);
    QVERIFY(callAsNobody(QStringLiteral("State"), {}, &out) != 0);
    QCOMPARE(ourTable(), before);

    // Once polkit allows the action, the same user may.
    allowPolkit({QStringLiteral("org.orvaneip.firewall.manage")});
    QCOMPARE(callAsNobody(QStringLiteral("Disable"), {}, &out), 0);
    QVERIFY(ourTable().isEmpty());
}

void tst_FirewallHelper::tableOutlivesTheHelper()
{
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const QDBusReply<uint> pid = QDBusConnection::systemBus().interface()->servicePid(
        QLatin1String(FirewallHelper::ServiceName));
    QVERIFY(pid.isValid() && pid.value() > 0);
    QCOMPARE(::kill(pid_t(pid.value()), SIGKILL), 0);
    QTRY_VERIFY(!QDBusConnection::systemBus().interface()->isServiceRegistered(
        QLatin1String(FirewallHelper::ServiceName)));
    QVERIFY(ourTable().contains("policy drop"));
    const quint64 before = outsideTotal();
    sendUdp(env("OUTSIDE_NET"), 9);
    QTest::qWait(300);
    QCOMPARE(outsideTotal(), before);
    // A new helper finds it.
    const auto state = stateOf(m_helper);
    QVERIFY(state && state->enabled);
    QCOMPARE(state->servers, QStringList{QStringLiteral("10.77.0.1")});
}

QTEST_GUILESS_MAIN(tst_FirewallHelper)
#include "tst_FirewallHelper.moc"
