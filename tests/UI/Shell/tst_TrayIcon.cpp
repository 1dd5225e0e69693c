// The client in the tray, seen from the desktop's side of the bus: the StatusNotifierItem
// registers with our watcher; its tooltip, icon and menu follow the connection; menu clicks
// (dbusmenu Event) connect and disconnect through the connection pane's cycle; a click on the
// icon shows and hides the window; closing the window keeps the client in the tray; the
// notification server (dbusmock) gets each notification once, and its "重新连接" reconnects.
#include "../ShellFixture.h"

#include "Client/ConnectionIntent.h"
#include "Network/LoginSession.h"
#include "Storage/Settings.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/DesktopNotifier.h"
#include "UI/Shell/TrayIcon.h"
#include "UI/Toolkit/Assets.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/VpnManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QSignalSpy>

namespace {
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString Notifications = QStringLiteral("org.freedesktop.Notifications");

// One labelled item of the tray menu as the bus describes it. An id of 0 means "not found": it
// belongs to the menu's root, so no item that can be clicked has it.
struct MenuEntry
{
    int id = 0;
    QString label;
    // dbusmenu leaves out properties that have their default value, so a missing "enabled" means
    // true.
    bool enabled = true;
};

// Reads one layout node (id, properties, children) and then its children by calling itself, so
// submenus end up in the same flat list, in menu order. The reads must follow the order of the
// D-Bus signature, because QDBusArgument is a stream that only moves forward.
void readLayout(const QDBusArgument &arg, QList<MenuEntry> &out)
{
    arg.beginStructure();
    int id = 0;
    QVariantMap props;
    arg >> id >> props;
    // The root and separators carry no label and are left out, so the list's size counts labelled
    // items only.
    if (props.contains(QStringLiteral("label")))
        out.append({id, props.value(QStringLiteral("label")).toString(),
                    props.value(QStringLiteral("enabled"), true).toBool()});
    arg.beginArray();
    while (!arg.atEnd()) {
        // Each child is wrapped in a variant of its own, which has to be opened before its
        // structure can be read.
        QDBusVariant child;
        arg >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), out);
    }
    arg.endArray();
    arg.endStructure();
}
} // namespace

// Plays the desktop's part against a client living in the same process: m_host makes the calls a
// tray host would make, and the tests compare the answers with the client's own state. Qt Test
// runs the slots in the order declared, and that order matters. initTestCase() logs in and opens
// the main window, and itemRegistersWithTheWatcher() fills m_item and m_menuPath, which every
// later bus call to the tray item uses. Each test leaves the client disconnected and its window
// visible for the next one.
class TrayIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void itemRegistersWithTheWatcher();
    void menuClicksConnectAndDisconnect();
    void aClickShowsAndHidesTheWindow();
    void closingTheWindowKeepsTheClientInTheTray();
    void aDropIsNotifiedOnceAndItsActionReconnects();

private:
    // A call from another connection, as the tray host makes it; the event loop runs meanwhile
    // (the item lives in this process).
    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &args = {});
    QVariant itemProperty(const QString &name);
    QString toolTipTitle();
    QImage iconImage();
    QList<MenuEntry> menu();
    MenuEntry entry(const QString &labelStart);
    void click(const QString &labelStart);
    // The Notify calls the notification server got: summary and body.
    QList<QPair<QString, QString>> notifications();
    TrayIcon *tray() const { return WindowManager::instance().trayIcon(); }
    bool waitForTip(const QString &text);

    ShellFixture m_fixture;
    // A connection with no name is not connected; initTestCase() puts the real one in its place.
    QDBusConnection m_host = QDBusConnection(QString());
    QString m_item;
    QString m_menuPath;
    // The server's id of the last notification notifications() saw.
    uint m_lastId = 0;
};

QDBusMessage TrayIconTest::call(const QString &service, const QString &path,
                                const QString &interface, const QString &method,
                                const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    // The bus gives up after 5 seconds and the wait after 6, so a call without an answer comes
    // back as an error reply before the waiting ends.
    QDBusPendingCallWatcher watcher(m_host.asyncCall(message, 5000));
    ShellFixture::waitFor([&watcher] { return watcher.isFinished(); }, 6000);
    return watcher.reply();
}

QVariant TrayIconTest::itemProperty(const QString &name)
{
    const QDBusMessage reply = call(m_item, QStringLiteral("/StatusNotifierItem"),
                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {ItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its value in a variant, so the first argument is opened once more to
    // reach the value itself. On an error the caller gets an invalid QVariant, which turns into an
    // empty string or path.
    return qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
}

QString TrayIconTest::toolTipTitle()
{
    // ToolTip is (icon name, pixmaps, title, text).
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(itemProperty(QStringLiteral("ToolTip")));
    QString iconName, title, text;
    arg.beginStructure();
    arg >> iconName;
    // The pixmaps are not used, but they stand before the title in the stream and have to be read
    // to get past them.
    arg.beginArray();
    while (!arg.atEnd()) {
        arg.beginStructure();
        int w = 0, h = 0;
        QByteArray bytes;
        arg >> w >> h >> bytes;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    // Joined, so that a search finds its words whichever of the two fields holds them.
    return title + text;
}

QImage TrayIconTest::iconImage()
{
    // IconPixmap is a list of (width, height, ARGB32 in network byte order); the largest.
    const QDBusArgument arg =
        qvariant_cast<QDBusArgument>(itemProperty(QStringLiteral("IconPixmap")));
    QImage best;
    arg.beginArray();
    while (!arg.atEnd()) {
        arg.beginStructure();
        int w = 0, h = 0;
        QByteArray bytes;
        arg >> w >> h >> bytes;
        arg.endStructure();
        // Four bytes per pixel: a 22 by 22 icon must bring 1936 bytes, and an entry of another
        // length is passed over. The null image has width 0, so the first good entry is taken and
        // later ones only if wider: widths 22, 48, 24 give 48.
        if (w * h * 4 != bytes.size() || w <= best.width())
            continue;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int i = 0; i < w * h; ++i) {
            const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + 4 * i;
            // The bytes come as alpha, red, green, blue, while a QRgb is a number in the machine's
            // own byte order. Building each pixel from its parts works on either order: FF 10 20
            // 30 becomes 0xFF102030.
            reinterpret_cast<QRgb *>(image.bits())[i] = qRgba(p[1], p[2], p[3], p[0]);
        }
        best = image;
    }
    arg.endArray();
    return best;
}

QList<MenuEntry> TrayIconTest::menu()
{
    // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for all
    // properties. The answer is a revision number and the layout, hence the check for two
    // arguments; any other reply gives an empty menu.
    const QDBusMessage reply = call(m_item, m_menuPath, MenuInterface, QStringLiteral("GetLayout"),
                                    {0, -1, QStringList()});
    QList<MenuEntry> entries;
    if (reply.arguments().size() == 2)
        readLayout(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
    return entries;
}

MenuEntry TrayIconTest::entry(const QString &labelStart)
{
    // The menu is fetched anew on each call, so ids and enabled states are current. Matching by
    // the start of the label allows for labels whose end changes, such as the one with the
    // interval for changing the IP.
    for (const MenuEntry &e : menu()) {
        if (e.label.startsWith(labelStart))
            return e;
    }
    return {};
}

void TrayIconTest::click(const QString &labelStart)
{
    const MenuEntry e = entry(labelStart);
    QVERIFY2(e.id != 0, qPrintable(labelStart));
    QVERIFY(e.enabled);
    // The arguments are the item's id, the event's name, a data variant and a timestamp. The types
    // count on the bus: 0u makes the timestamp the unsigned number the signature asks for.
    const QDBusMessage reply =
        call(m_item, m_menuPath, MenuInterface, QStringLiteral("Event"),
             {e.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

// Reads the server's whole log each time, so the list keeps growing over the test run. Tests
// therefore note the size beforehand and compare with that. As a side effect m_lastId is worked
// out again from the same log.
QList<QPair<QString, QString>> TrayIconTest::notifications()
{
    const QDBusMessage reply = call(Notifications, QStringLiteral("/org/freedesktop/Notifications"),
                                    QStringLiteral("org.freedesktop.DBus.Mock"),
                                    QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    QList<QPair<QString, QString>> out;
    // Starts at 0 on every call because the log is also read from its beginning.
    uint fresh = 0;
    if (reply.arguments().isEmpty())
        return out;
    // a(tav): the time and the arguments of each call.
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(reply.arguments().at(0));
    arg.beginArray();
    while (!arg.atEnd()) {
        arg.beginStructure();
        quint64 time = 0;
        QVariantList args;
        arg >> time >> args;
        arg.endStructure();
        // Of the Notify arguments, number 1 is the id to replace, 3 the summary and 4 the body.
        if (args.size() < 5)
            continue;
        out.append({args.at(3).toString(), args.at(4).toString()});
        // The server (dbusmock) numbers new notifications 1, 2 ... and keeps a replaced one's.
        const uint replaces = args.at(1).toUInt();
        // Three calls replacing 0, 0 and 1 get the ids 1, 2 and 1, so m_lastId ends as 1 and the
        // next new notification would be 3.
        m_lastId = replaces ? replaces : ++fresh;
    }
    arg.endArray();
    return out;
}

bool TrayIconTest::waitForTip(const QString &text)
{
    return ShellFixture::waitFor([&] { return toolTipTitle().contains(text); });
}

void TrayIconTest::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so none of them runs without the tray
    // host and the servers it talks to.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a display and buses of its own (tests/support/desktop-session.sh)");
    // A named connection separate from the process's default one, so that the calls arrive at the
    // item from another bus client.
    m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));
    QVERIFY(m_host.isConnected());
    QVERIFY(m_fixture.start());
    QVERIFY(TrayIcon::isAvailable());
    // The tray follows the login window's first paint.
    QTRY_VERIFY_WITH_TIMEOUT(tray(), ShellFixture::WaitMs);

    bool done = false;
    AccountNotices::login(QStringLiteral("demo01"), QStringLiteral("demo123456"),
                          [&done] { done = true; });
    // The login answers through its callback; the main window must not be entered before that has
    // run.
    QVERIFY(ShellFixture::waitFor([&done] { return done; }));
    WindowManager::instance().enterMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ShellFixture::mainWindow()));
    QVERIFY(tray()->isBound());
    // With any other backend the cast gives null and the delays stay as they are.
    if (auto *simulated = qobject_cast<SimulatedBackend *>(VpnManager::sharedManager().backend()))
        simulated->setDelays(100, 50);
}

void TrayIconTest::itemRegistersWithTheWatcher()
{
    QStringList items;
    // Registration happens over the bus and may not be finished yet, so the watcher is asked until
    // its list has an entry. Taking the first one relies on a session bus where no other program
    // has a tray item.
    QVERIFY(ShellFixture::waitFor([&] {
        const QDBusMessage reply =
            call(QStringLiteral("org.kde.StatusNotifierWatcher"),
                 QStringLiteral("/StatusNotifierWatcher"),
                 QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierWatcher"),
                  QStringLiteral("RegisteredStatusNotifierItems")});
        if (!reply.arguments().isEmpty())
            items = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toStringList();
        return !items.isEmpty();
    }));
    m_item = items.first();
    m_menuPath = qvariant_cast<QDBusObjectPath>(itemProperty(QStringLiteral("Menu"))).path();
    QVERIFY(!m_menuPath.isEmpty());

    QVERIFY(toolTipTitle().contains(QStringLiteral("暂未连接")));
    const QImage idle = iconImage();
    QVERIFY(!idle.isNull());
    // The expected image is made in the size the bus delivered and converted to the format
    // iconImage() builds, because images of different formats do not compare as equal.
    QCOMPARE(idle, Assets::image(QStringLiteral("tray-idle"), idle.size())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32));
    QStringList labels;
    for (const MenuEntry &e : menu())
        labels << e.label;
    QCOMPARE(labels.size(), 6);
    QCOMPARE(labels.at(0), QStringLiteral("一键换IP"));
    QVERIFY(labels.at(1).startsWith(QStringLiteral("连接上次线路")));
    QCOMPARE(labels.at(2), QStringLiteral("断开连接"));
    // Only the start is compared, since the interval that follows depends on the settings.
    QVERIFY2(labels.at(3).startsWith(QStringLiteral("自动换IP（每")), qPrintable(labels.at(3)));
    QCOMPARE(labels.mid(4), (QStringList{QStringLiteral("显示窗口"), QStringLiteral("退出")}));
    QVERIFY(!entry(QStringLiteral("断开连接")).enabled);
}

void TrayIconTest::menuClicksConnectAndDisconnect()
{
    // Kept as the reference: the icon must differ from it while connected and equal it again after
    // disconnecting.
    const QImage idle = iconImage();
    click(QStringLiteral("一键换IP"));
    QVERIFY(waitForTip(QStringLiteral("连接成功")));
    QVERIFY(waitForTip(QStringLiteral("当前IP：")));
    QVERIFY(iconImage() != idle);
    QCOMPARE(tray()->state(), TrayIcon::State::Connected);
    QVERIFY(ConnectionIntent::wanted());
    // The screen shows what the tray did: one connection logic.
    ConnectionManager *connection = WindowManager::instance().connection();
    QCOMPARE(connection->cycle()->display(), ConnectionCycle::Display::Connected);

    // The menu can lag behind the tooltip, and click() demands an enabled item at once, so the
    // wait has to come first.
    QVERIFY(ShellFixture::waitFor([&] { return entry(QStringLiteral("断开连接")).enabled; }));
    click(QStringLiteral("断开连接"));
    QVERIFY(waitForTip(QStringLiteral("暂未连接")));
    QCOMPARE(iconImage(), idle);
    QVERIFY(!ConnectionIntent::wanted());

    // Leak protection holding traffic back after a drop shows as its own state.
    Q_EMIT connection->cycle()->trafficBlockedChanged(true);
    QCOMPARE(tray()->state(), TrayIcon::State::Blocked);
    Q_EMIT connection->cycle()->trafficBlockedChanged(false);
    QCOMPARE(tray()->state(), TrayIcon::State::Disconnected);
    QCOMPARE(connection->cycle()->display(), ConnectionCycle::Display::Idle);
}

void TrayIconTest::aClickShowsAndHidesTheWindow()
{
    QWidget *main = ShellFixture::mainWindow();
    QVERIFY(main->isVisible());
    // Activate is what a tray host calls for a click, with the position as its two numbers. The
    // reply is not looked at; the window's visibility is the result that counts.
    call(m_item, QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("Activate"),
         {0, 0});
    QVERIFY(ShellFixture::waitFor([main] { return !main->isVisible(); }));
    call(m_item, QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("Activate"),
         {0, 0});
    QVERIFY(ShellFixture::waitFor([main] { return main->isVisible(); }));
}

void TrayIconTest::closingTheWindowKeepsTheClientInTheTray()
{
    QWidget *main = ShellFixture::mainWindow();
    const int before = notifications().size();
    // Raises the window's close request directly, so the test does not depend on where a button
    // is.
    Q_EMIT qobject_cast<FramelessWindow *>(main)->closeRequested();
    QVERIFY(ShellFixture::waitFor([main] { return !main->isVisible(); }));
    // Still logged in, and told once where the client went.
    QVERIFY(LoginSession::share().session());
    QVERIFY(ShellFixture::waitFor([&] { return notifications().size() == before + 1; }));
    QCOMPARE(notifications().last().first, QStringLiteral("OrvaneIP 仍在运行"));
    click(QStringLiteral("显示窗口"));
    QVERIFY(ShellFixture::waitFor([main] { return main->isVisible(); }));
    Q_EMIT qobject_cast<FramelessWindow *>(main)->closeRequested();
    QVERIFY(ShellFixture::waitFor([main] { return !main->isVisible(); }));
    // That something does not happen cannot be waited for. The pause gives a second notification
    // time to arrive before the count is compared again.
    QTest::qWait(300);
    QCOMPARE(notifications().size(), before + 1);
    click(QStringLiteral("显示窗口"));
    QVERIFY(ShellFixture::waitFor([main] { return main->isVisible(); }));
}

void TrayIconTest::aDropIsNotifiedOnceAndItsActionReconnects()
{
    ConnectionManager *connection = WindowManager::instance().connection();
    auto *simulated = qobject_cast<SimulatedBackend *>(VpnManager::sharedManager().backend());
    // The drop can be produced only by the simulated backend, so the test stops here with any
    // other.
    QVERIFY(simulated);
    const int before = notifications().size();
    click(QStringLiteral("一键换IP"));
    QVERIFY(waitForTip(QStringLiteral("当前IP：")));
    QVERIFY(ShellFixture::waitFor([&] { return notifications().size() == before + 1; }));
    QCOMPARE(notifications().last().first, QStringLiteral("已连接"));
    QVERIFY(notifications().last().second.startsWith(QStringLiteral("当前IP：")));

    // Reconnecting switched off: the drop stays a drop, notified once with its action.
    Settings::setValue(Settings::ReconnectAutomatically, false);
    simulated->drop();
    QVERIFY(ShellFixture::waitFor([&] { return notifications().size() == before + 2; }));
    QCOMPARE(notifications().last().first, QStringLiteral("VPN连接已断开"));
    QCOMPARE(connection->cycle()->display(), ConnectionCycle::Display::Idle);

    // The server reports the user's choice of "重新连接" on that notification.
    QVERIFY(notifications().size() == before + 2);
    // dbusmock sends the signal as if the user had chosen the action. The signature "us" is the
    // notification's id and the action's key. m_lastId fits because notifications() was called
    // just above, after the drop's notification had arrived.
    const QDBusMessage emitted =
        call(Notifications, QStringLiteral("/org/freedesktop/Notifications"),
             QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
             {Notifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
              QVariant::fromValue(QVariantList{m_lastId, DesktopNotifier::ReconnectAction})});
    QVERIFY2(emitted.type() == QDBusMessage::ReplyMessage, qPrintable(emitted.errorMessage()));
    // On failure the message gives the cycle's display, the tunnel's status and the number of new
    // notifications, which shows how far the reconnect got.
    QVERIFY2(ShellFixture::waitFor([&] {
                 return connection->cycle()->display() == ConnectionCycle::Display::Connected;
             }),
             qPrintable(QStringLiteral("display %1, tunnel %2, notified %3")
                            .arg(int(connection->cycle()->display()))
                            .arg(int(simulated->status()))
                            .arg(notifications().size() - before)));
    QVERIFY(ShellFixture::waitFor([&] { return notifications().size() == before + 3; }));
    QCOMPARE(notifications().last().first, QStringLiteral("已连接"));
    // Leaves time for a doubled notification to show up; the total must stay at three: connected,
    // dropped, connected again.
    QTest::qWait(500);
    QCOMPARE(notifications().size(), before + 3);
    Settings::setValue(Settings::ReconnectAutomatically, true);
    click(QStringLiteral("断开连接"));
    QVERIFY(waitForTip(QStringLiteral("暂未连接")));
}

// Unlike a test that only starts the program, this one holds the client's widgets in its own
// process and needs a full GUI application.
QTEST_MAIN(TrayIconTest)
#include "tst_TrayIcon.moc"
