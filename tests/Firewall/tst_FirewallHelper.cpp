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
#include <memory>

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

QDBusInterface polkitMock()
{
    return QDBusInterface(QStringLiteral("org.freedesktop.PolicyKit1"),
                          QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                          QStringLiteral("org.freedesktop.DBus.Mock"),
                          QDBusConnection::systemBus());
}

void allowPolkit(const QStringList &actions)
{
    polkitMock().call(QStringLiteral("SetAllowed"), actions);
}

// Checks of these actions wait, as for a dialog nobody answers.
void hangPolkit(const QStringList &actions)
{
    polkitMock().call(QStringLiteral("SimulateHangActions"), actions);
}

// What the helper asked polkit: each check's action and flags, in the order they came.
QStringList polkitChecks()
{
    QStringList checks;
    const QDBusMessage reply = polkitMock().call(QStringLiteral("Checks"));
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString action;
        uint flags = 0;
        QString id;
        list.beginStructure();
        list >> action >> flags >> id;
        list.endStructure();
        checks << QStringLiteral("%1 %2").arg(action).arg(flags);
    }
    list.endArray();
    return checks;
}

int polkitCancelled()
{
    return int(
        polkitMock().call(QStringLiteral("Cancelled")).arguments().value(0).toStringList().size());
}

int polkitWaiting()
{
    return polkitMock().call(QStringLiteral("Waiting")).arguments().value(0).toInt();
}

const QString EnableAction = QStringLiteral("org.orvaneip.firewall.enable");
const QString OverrideAction = QStringLiteral("org.orvaneip.firewall.override");
constexpr uint Nobody = 65534;
constexpr uint Somebody = 1; // a second user (daemon)

// A command run as a user without root, and without the test's groups.
QStringList asUser(uint uid, const QStringList &command)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                       QStringLiteral("--clear-groups")} +
           command;
}

// gdbus's call of a method of the helper.
QStringList gdbusCall(const QString &method, const QStringList &arguments)
{
    return QStringList{QStringLiteral("gdbus"),
                       QStringLiteral("call"),
                       QStringLiteral("--system"),
                       QStringLiteral("--timeout"),
                       QStringLiteral("15"),
                       QStringLiteral("--dest"),
                       QLatin1String(FirewallHelper::ServiceName),
                       QStringLiteral("--object-path"),
                       QLatin1String(FirewallHelper::ObjectPath),
                       QStringLiteral("--method"),
                       QLatin1String(FirewallHelper::Interface) + QLatin1Char('.') + method} +
           arguments;
}

// A gdbus call to the helper as user uid; its exit code, and its output in *out.
int callAs(uint uid, const QString &method, const QStringList &arguments, QByteArray *out)
{
    int code = 0;
    *out = run(QStringLiteral("setpriv"), asUser(uid, gdbusCall(method, arguments)), {}, &code);
    return code;
}

int callAsNobody(const QString &method, const QStringList &arguments, QByteArray *out)
{
    return callAs(Nobody, method, arguments, out);
}

// A caller that stays on the bus while its call waits; stopped by its PID when it goes.
struct WaitingCaller
{
    explicit WaitingCaller(const QStringList &command)
    {
        process.start(QStringLiteral("setpriv"), command);
        process.waitForStarted();
    }
    ~WaitingCaller() { stop(); }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// One connection of user nobody sends count Enable calls at once, waits until refusals
// answer `refused` of them (or 10 s pass) and prints how many were refused for the limit;
// it then stays on the bus until it is stopped.
const char *const FloodScript = R"(
import sys, dbus, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
count, refused = int(sys.argv[1]), int(sys.argv[2])
helper = dbus.SystemBus().get_object('org.orvaneip.Firewall1', '/org/orvaneip/Firewall1')
loop = GLib.MainLoop()
limited = []
def answer(*_):
    pass
def error(e):
    if e.get_dbus_name().endswith('LimitsExceeded'):
        limited.append(e)
    if len(limited) == refused:
        print(len(limited), flush=True)
for _ in range(count):
    helper.Enable(['10.77.0.1'], dbus.Array([], signature='(sq)'), '', False,
                  dbus_interface='org.orvaneip.Firewall1',
                  reply_handler=answer, error_handler=error, timeout=120)
def give_up():
    print(len(limited), flush=True)
    return False
GLib.timeout_add(10000, give_up)
loop.run()
)";

} // namespace

class tst_FirewallHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void enableMoveAndDisable();
    void onlyTheAllowedLeavesTheMachine();
    void serviceEndpointsGetOutAndNothingElse();
    void anotherAcceptingTableDoesNotOpenOurs();
    void malformedArgumentsChangeNothing_data();
    void malformedArgumentsChangeNothing();
    void unauthorisedCallerIsRefused();
    void whoMayChangeWhat_data();
    void whoMayChangeWhat();
    void aDialogNobodyAnswersHoldsNobodyElse();
    void theLinkWorksWithoutLanAccess_data();
    void theLinkWorksWithoutLanAccess();
    void callsOfOneConnectionAreCapped();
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
    hangPolkit({});
    wait(m_helper, [&](FirewallHelper::Done d) { m_helper.disable(d); });
    run(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")},
        "table inet other\ndelete table inet other\n");
}

void tst_FirewallHelper::enableMoveAndDisable()
{
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, {}, QStringLiteral("ipsec0"), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    QVERIFY(ourTable().contains("policy drop"));
    auto state = stateOf(m_helper);
    QVERIFY(state && state->enabled);
    QCOMPARE(state->servers, QStringList{QStringLiteral("10.77.0.1")});
    QCOMPARE(state->tunnel, QStringLiteral("ipsec0"));
    QCOMPARE(state->allowLan, false);

    QVERIFY(state->services.isEmpty());

    // The next line of a rotation beside the current one, and the service's addresses: only
    // what is let out changes.
    const QList<FirewallHelper::Endpoint> services{{QStringLiteral("192.0.2.80"), 80},
                                                   {QStringLiteral("2001:DB8::80"), 443}};
    e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.updateAllowed(
            {QStringLiteral("10.77.0.1"), QStringLiteral("10.77.0.9"), QStringLiteral("FD77:0::9")},
            services, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    state = stateOf(m_helper);
    QVERIFY(state && state->enabled);
    QCOMPARE(state->servers, (QStringList{QStringLiteral("10.77.0.1"), QStringLiteral("10.77.0.9"),
                                          QStringLiteral("fd77::9")}));
    QCOMPARE(state->services,
             (QList<FirewallHelper::Endpoint>{{QStringLiteral("192.0.2.80"), 80},
                                              {QStringLiteral("2001:db8::80"), 443}}));
    QCOMPARE(state->tunnel, QStringLiteral("ipsec0"));
    e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.updateAllowed({QStringLiteral("10.77.0.9")}, {}, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    state = stateOf(m_helper);
    QCOMPARE(state->servers, QStringList{QStringLiteral("10.77.0.9")});
    QVERIFY(state->services.isEmpty());

    e = wait(m_helper, [&](FirewallHelper::Done d) { m_helper.disable(d); });
    QVERIFY2(!e, qPrintable(e.message));
    QVERIFY(ourTable().isEmpty());
    state = stateOf(m_helper);
    QVERIFY(state && !state->enabled);
    // Moving servers of a table that is not there says so, and puts nothing up.
    e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.updateAllowed({QStringLiteral("10.77.0.1")}, {}, d);
    });
    QCOMPARE(e.kind, FirewallHelper::Error::NotEnabled);
    QVERIFY(ourTable().isEmpty());
}

void tst_FirewallHelper::onlyTheAllowedLeavesTheMachine()
{
    const QString lan = env("OUTSIDE_LAN");
    const QString net = env("OUTSIDE_NET");
    // The LAN's host is also the allowed IKE server here.
    auto e = wait(m_helper,
                  [&](FirewallHelper::Done d) { m_helper.enable({lan}, {}, QString(), true, d); });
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
             [&](FirewallHelper::Done d) { m_helper.enable({lan}, {}, QString(), false, d); });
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

void tst_FirewallHelper::serviceEndpointsGetOutAndNothingElse()
{
    const QString net = env("OUTSIDE_NET");
    const QString net6 = env("OUTSIDE_NET6");
    // The service's API on the internet, over IPv4 and IPv6.
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({}, {{net, 443}, {net6, 8443}}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    outsideForget();
    const quint64 before = outsideTotal();
    sendUdp(net, 443); // its port, but not TCP
    sendUdp(net6, 8443);
    sendUdp(net, 53); // its host, but DNS
    QTcpSocket otherPort;
    otherPort.connectToHost(QHostAddress(net), 80);
    QTcpSocket otherFamily;
    otherFamily.connectToHost(QHostAddress(net6), 443);
    QTest::qWait(300);
    otherPort.abort();
    otherFamily.abort();
    QVERIFY2(outsideTotal() == before, outsideSeen().constData());

    // TCP to exactly its endpoints gets out (a SYN, and its retries, are counted outside).
    for (const auto &[address, port] : {std::pair{net, 443}, std::pair{net6, 8443}}) {
        const quint64 was = outsideTotal();
        QTcpSocket api;
        api.connectToHost(QHostAddress(address), quint16(port));
        QTRY_VERIFY2(outsideTotal() > was, qPrintable(address));
        api.abort();
    }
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
        m_helper.enable({QStringLiteral("10.77.0.1")}, {}, QString(), false, d);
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
    using Endpoints = QList<FirewallHelper::Endpoint>;
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("tunnel");
    QTest::addColumn<Endpoints>("services");
    QTest::newRow("a command after the address")
        << QStringList{QStringLiteral("10.0.0.1; flush ruleset")} << QString() << Endpoints();
    QTest::newRow("an element list")
        << QStringList{QStringLiteral("10.0.0.1 } ; add")} << QString() << Endpoints();
    QTest::newRow("a name") << QStringList{QStringLiteral("vpn.example")} << QString()
                            << Endpoints();
    QTest::newRow("a prefix") << QStringList{QStringLiteral("10.0.0.0/8")} << QString()
                              << Endpoints();
    QTest::newRow("a shortened address")
        << QStringList{QStringLiteral("10.1")} << QString() << Endpoints();
    QTest::newRow("unspecified") << QStringList{QStringLiteral("0.0.0.0")} << QString()
                                 << Endpoints();
    QTest::newRow("multicast") << QStringList{QStringLiteral("ff02::1")} << QString()
                               << Endpoints();
    QTest::newRow("IPv4 inside IPv6")
        << QStringList{QStringLiteral("::ffff:10.0.0.1")} << QString() << Endpoints();
    QTest::newRow("empty address") << QStringList{QString()} << QString() << Endpoints();
    QStringList many;
    for (int i = 1; i <= 17; ++i)
        many << QStringLiteral("10.0.0.%1").arg(i);
    QTest::newRow("too many servers") << many << QString() << Endpoints();
    QTest::newRow("an interface name of 20 characters")
        << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("abcdefghijklmnopqrst")
        << Endpoints();
    QTest::newRow("a quote in the interface")
        << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("tun\"; flush") << Endpoints();
    QTest::newRow("a slash in the interface")
        << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("tun/0") << Endpoints();
    QTest::newRow("dot dot") << QStringList{QStringLiteral("10.0.0.1")} << QStringLiteral("..")
                             << Endpoints();
    const QStringList fine{QStringLiteral("10.0.0.1")};
    QTest::newRow("a service at port 0")
        << fine << QString() << Endpoints{{QStringLiteral("192.0.2.80"), 0}};
    QTest::newRow("a service by name")
        << fine << QString() << Endpoints{{QStringLiteral("api.example"), 443}};
    QTest::newRow("a service's network")
        << fine << QString() << Endpoints{{QStringLiteral("192.0.2.0/24"), 443}};
    QTest::newRow("a command after the service's address")
        << fine << QString() << Endpoints{{QStringLiteral("192.0.2.80 . 443 }; flush"), 443}};
    QTest::newRow("the service on multicast")
        << fine << QString() << Endpoints{{QStringLiteral("224.0.0.1"), 443}};
    Endpoints tooMany;
    for (int i = 1; i <= 17; ++i)
        tooMany << FirewallHelper::Endpoint{QStringLiteral("192.0.2.%1").arg(i), 443};
    QTest::newRow("too many service endpoints") << fine << QString() << tooMany;
}

void tst_FirewallHelper::malformedArgumentsChangeNothing()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, tunnel);
    QFETCH(QList<FirewallHelper::Endpoint>, services);
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, {}, QStringLiteral("ipsec0"), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const QByteArray before = ourTable();

    e = wait(m_helper,
             [&](FirewallHelper::Done d) { m_helper.enable(servers, services, tunnel, true, d); });
    QCOMPARE(e.kind, FirewallHelper::Error::Invalid);
    QVERIFY(!e.message.isEmpty());
    QCOMPARE(ourTable(), before);
    if (tunnel.isEmpty()) {
        e = wait(m_helper,
                 [&](FirewallHelper::Done d) { m_helper.updateAllowed(servers, services, d); });
        QCOMPARE(e.kind, FirewallHelper::Error::Invalid);
        QCOMPARE(ourTable(), before);
    }
}

void tst_FirewallHelper::unauthorisedCallerIsRefused()
{
    QByteArray out;
    QVERIFY(callAsNobody(QStringLiteral("Enable"),
                         {QStringLiteral("['10.77.0.1']"), QStringLiteral("@a(sq) []"),
                          QStringLiteral("''"), QStringLiteral("false")},
                         &out) != 0);
    QVERIFY2(out.contains("NotAuthorized"), out.constData());
    QVERIFY(ourTable().isEmpty());
    // Put up by root, it cannot be taken down or moved by the refused caller either.
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, {}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const QByteArray before = ourTable();
    QVERIFY(callAsNobody(QStringLiteral("Disable"), {}, &out) != 0);
    QVERIFY2(out.contains("NotAuthorized"), out.constData());
    QVERIFY(callAsNobody(QStringLiteral("UpdateAllowed"),
                         {QStringLiteral("['10.0.0.1']"), QStringLiteral("@a(sq) []")}, &out) != 0);
    QVERIFY(callAsNobody(QStringLiteral("State"), {}, &out) != 0);
    QCOMPARE(ourTable(), before);

    // Once polkit allows changing another user's table, the same user may.
    allowPolkit({OverrideAction});
    QCOMPARE(callAsNobody(QStringLiteral("Disable"), {}, &out), 0);
    QVERIFY(ourTable().isEmpty());
}

void tst_FirewallHelper::whoMayChangeWhat_data()
{
    // The table is put up by user nobody (allowed to turn it on); then another call.
    QTest::addColumn<uint>("caller");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("allowed"); // the actions polkit allows for that call
    QTest::addColumn<QString>("asked");       // the check polkit receives ("" for none)
    QTest::addColumn<bool>("succeeds");
    const QStringList enableArgs{QStringLiteral("['10.77.0.5']"), QStringLiteral("@a(sq) []"),
                                 QStringLiteral("''"), QStringLiteral("true")};
    const QStringList moveArgs{QStringLiteral("['10.77.0.5']"), QStringLiteral("@a(sq) []")};
    // The user who turned it on turns it off without polkit, even when polkit would refuse.
    QTest::newRow("own table, off")
        << Nobody << "Disable" << QStringList() << QStringList() << QString() << true;
    QTest::newRow("own table, moved")
        << Nobody << "UpdateAllowed" << moveArgs << QStringList{EnableAction}
        << EnableAction + QStringLiteral(" 1") << true;
    // Another user's protection: turning it off, loosening it or moving it needs an
    // administrator, also for a user at the machine.
    QTest::newRow("another user's table, off")
        << Somebody << "Disable" << QStringList() << QStringList{EnableAction}
        << OverrideAction + QStringLiteral(" 1") << false;
    QTest::newRow("another user's table, replaced")
        << Somebody << "Enable" << enableArgs << QStringList{EnableAction}
        << OverrideAction + QStringLiteral(" 1") << false;
    QTest::newRow("another user's table, moved")
        << Somebody << "UpdateAllowed" << moveArgs << QStringList{EnableAction}
        << OverrideAction + QStringLiteral(" 1") << false;
    QTest::newRow("another user's table, off as administrator")
        << Somebody << "Disable" << QStringList() << QStringList{OverrideAction}
        << OverrideAction + QStringLiteral(" 1") << true;
    // Reading never brings up a dialog.
    QTest::newRow("another user's table, read")
        << Somebody << "State" << QStringList() << QStringList{EnableAction}
        << EnableAction + QStringLiteral(" 0") << true;
}

void tst_FirewallHelper::whoMayChangeWhat()
{
    QFETCH(uint, caller);
    QFETCH(QString, method);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, allowed);
    QFETCH(QString, asked);
    QFETCH(bool, succeeds);
    allowPolkit({EnableAction});
    QByteArray out;
    QVERIFY2(callAsNobody(QStringLiteral("Enable"),
                          {QStringLiteral("['10.77.0.1']"), QStringLiteral("@a(sq) []"),
                           QStringLiteral("''"), QStringLiteral("false")},
                          &out) == 0,
             out.constData());
    const QByteArray before = ourTable();
    QVERIFY(before.contains("policy drop"));

    allowPolkit(allowed);
    // Checks that come nobody answers: a call that asks polkit when it should not never ends.
    if (asked.isEmpty())
        hangPolkit({EnableAction, OverrideAction});
    const int checksBefore = int(polkitChecks().size());
    const int code = callAs(caller, method, arguments, &out);
    QVERIFY2((code == 0) == succeeds, out.constData());
    const QStringList checks = polkitChecks().mid(checksBefore);
    QCOMPARE(checks, asked.isEmpty() ? QStringList() : QStringList{asked});
    if (!succeeds) {
        QVERIFY2(out.contains("NotAuthorized"), out.constData());
        QCOMPARE(ourTable(), before);
    }
}

void tst_FirewallHelper::aDialogNobodyAnswersHoldsNobodyElse()
{
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, {}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    // A user asks to turn root's protection off and leaves the dialog unanswered.
    hangPolkit({OverrideAction});
    const int cancelledBefore = polkitCancelled();
    WaitingCaller waiting(asUser(Nobody, gdbusCall(QStringLiteral("Disable"), {})));
    QTRY_COMPARE_WITH_TIMEOUT(polkitWaiting(), 1, 10000);

    // The helper goes on serving everyone else meanwhile.
    e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.updateAllowed({QStringLiteral("10.77.0.2")}, {}, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    const auto state = stateOf(m_helper);
    QVERIFY(state && state->enabled);
    QCOMPARE(state->servers, QStringList{QStringLiteral("10.77.0.2")});

    // The caller goes away: its check is cancelled, so polkit closes the dialog.
    waiting.stop();
    QTRY_COMPARE_WITH_TIMEOUT(polkitCancelled(), cancelledBefore + 1, 10000);
    QCOMPARE(polkitWaiting(), 0);
    QVERIFY(ourTable().contains("policy drop"));
}

void tst_FirewallHelper::theLinkWorksWithoutLanAccess_data()
{
    // An IKE server on the internet, behind the outside as router, and no LAN access.
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("tooBig"); // a router on the way answers "packet too big"
    QTest::newRow("IPv6 server, the router's address resolved anew")
        << env("OUTSIDE_NET6") << false;
    QTest::newRow("IPv6 server, packet too big") << env("OUTSIDE_NET6") << true;
    QTest::newRow("IPv4 server, fragmentation needed") << env("OUTSIDE_NET") << true;
}

void tst_FirewallHelper::theLinkWorksWithoutLanAccess()
{
    QFETCH(QString, server);
    QFETCH(bool, tooBig);
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({server}, {}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));
    // The router's link-layer address is forgotten: IPv6 has to ask for it again.
    run(QStringLiteral("ip"), {QStringLiteral("neigh"), QStringLiteral("flush"),
                               QStringLiteral("dev"), env("OUTSIDE_LINK")});
    outsideForget();

    const QString family =
        server.contains(QLatin1Char(':')) ? QStringLiteral("-6") : QStringLiteral("-4");
    const QString mtu = QStringLiteral("1300");
    std::unique_ptr<QProcess> router;
    if (tooBig) {
        router = std::make_unique<QProcess>();
        router->start(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), env("OUTSIDE_NS"),
                       QStringLiteral("/usr/bin/python3"), QFINDTESTDATA("../support/too-big.py"),
                       server, QStringLiteral("500"), mtu});
        QVERIFY(router->waitForReadyRead(10000));
        QCOMPARE(router->readLine().trimmed(), QByteArray("ready"));
    }
    // The socket stays open: the kernel takes the error to the socket of the flow.
    QUdpSocket socket;
    QVERIFY(socket.bind());
    QCOMPARE(socket.writeDatagram(QByteArray(200, 'i'), QHostAddress(server), 500), 200);
    const QByteArray seen = (server + QStringLiteral(" . udp . 500")).toLatin1();
    QTRY_VERIFY2_WITH_TIMEOUT(outsideSeen().contains(seen), outsideSeen().constData(), 10000);
    if (tooBig) {
        QVERIFY(router->waitForFinished(10000));
        QVERIFY2(router->readAll().contains("sent"), router->readAllStandardError().constData());
        // Path-MTU discovery took the router's word.
        const auto route = [&] {
            return run(QStringLiteral("ip"),
                       {family, QStringLiteral("route"), QStringLiteral("get"), server});
        };
        QTRY_VERIFY2_WITH_TIMEOUT(route().contains("mtu " + mtu.toLatin1()), route().constData(),
                                  10000);
        run(QStringLiteral("ip"),
            {family, QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("cache")});
    }
}

void tst_FirewallHelper::callsOfOneConnectionAreCapped()
{
    // Twelve calls of one connection whose checks never end: the first eight wait, the rest
    // are refused at once.
    hangPolkit({EnableAction});
    const int cancelledBefore = polkitCancelled();
    WaitingCaller flood(
        asUser(Nobody, {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                        QLatin1String(FloodScript), QStringLiteral("12"), QStringLiteral("4")}));
    QVERIFY(flood.process.waitForReadyRead(15000));
    QCOMPARE(flood.process.readAllStandardOutput().trimmed(), QByteArray("4"));
    QTRY_COMPARE_WITH_TIMEOUT(polkitWaiting(), 8, 10000);

    // Root is still served.
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.3")}, {}, QString(), false, d);
    });
    QVERIFY2(!e, qPrintable(e.message));

    // All eight checks end with the connection.
    flood.stop();
    QTRY_COMPARE_WITH_TIMEOUT(polkitCancelled(), cancelledBefore + 8, 10000);
    QCOMPARE(polkitWaiting(), 0);
}

void tst_FirewallHelper::tableOutlivesTheHelper()
{
    auto e = wait(m_helper, [&](FirewallHelper::Done d) {
        m_helper.enable({QStringLiteral("10.77.0.1")}, {}, QString(), false, d);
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
