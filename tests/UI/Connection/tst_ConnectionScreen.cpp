// The connection screen in the main window, against the reference service with a simulated
// tunnel: what each status shows, the counter and the radar, the one-click button with and
// without a chosen line, the cycle, the remaining-time prompts and the line button.
#include "Client/ConnectionIntent.h"
#include "Client/ConnectionManager.h"
#include "ConnectionScreenFixture.h"
#include "ScriptedStatusBackend.h"

#include "Network/LoginSession.h"
#include "Platform/QSNotification.h"
#include "Storage/Settings.h"
#include "UI/Connection/BorderWidget.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Connection/ConnectionSettingsPage.h"
#include "UI/Connection/RadarView.h"
#include "UI/Connection/WidgetAlpha.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PaneStack.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {
const QString RandomPath = QStringLiteral("api/server/get_rand_srv");
const QString CheckPath = QStringLiteral("api/account/chk_account_enable");

VpnBackend::Status status()
{
    return VpnManager::sharedManager().connection().status();
}

QString profileAddress()
{
    const auto &protocol = VpnManager::sharedManager().protocolConfiguration();
    return protocol ? protocol->serverAddress : QString();
}

ServiceLine line(const QString &ip, const QString &city)
{
    ServiceLine l;
    l.ip_num = ip;
    l.city = city;
    return l;
}

// The middle of the beam's ink relative to the middle of the view (y grows downwards).
QPointF beamCentroid(RadarView &view)
{
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb ground = image.pixel(0, 0);
    double x = 0, y = 0, ink = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col) {
            const QRgb c = image.pixel(col, row);
            const double w = qAbs(qRed(c) - qRed(ground)) + qAbs(qGreen(c) - qGreen(ground)) +
                             qAbs(qBlue(c) - qBlue(ground)) + qAbs(qAlpha(c) - qAlpha(ground));
            x += w * (col + 0.5 - image.width() / 2.0);
            y += w * (row + 0.5 - image.height() / 2.0);
            ink += w;
        }
    }
    return ink > 0 ? QPointF(x / ink, y / ink) : QPointF();
}

void setLastTime(int hours)
{
    QJsonObject info = LoginSession::share().loginInfo();
    info.insert(QStringLiteral("last_time"), hours);
    LoginSession::share().setLoginInfo(info);
}
} // namespace

class tst_ConnectionScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void setUpDrawsIdleAndRunsTheFirstCheckOnce();
    void eachStatusDrawsItsDisplay_data();
    void eachStatusDrawsItsDisplay();
    void counterAndRadarWhileConnecting();
    void radarTurnsClockwise();
    void randomLineIsShownButNotRemembered();
    void chosenLineIsRememberedAndConnected();
    void anotherLineWhileConnectedSwitchesToIt();
    void cycleReconnectsAfterItsLength();
    void cycleSwitchedOffLeavesADisconnectAlone();
    void refusedCycleReconnectIsShown();
    void remainingTimePrompt_data();
    void remainingTimePrompt();
    void noTimeLeftConfirmLeadsToPurchase();
    void lineButtonTogglesThePicker();
    void savedSettingsTakeEffectOnTheNextConnection();
    // Ends the session on the service: keep it last.
    void expiredSessionShowsTheNotice();

private:
    ConnectionPage *pane() const { return ConnectionScreenFixture::pane(); }
    bool disconnect();

    ConnectionScreenFixture m_fx;
};

void tst_ConnectionScreen::initTestCase()
{
    QVERIFY(m_fx.start(QStringLiteral("demo01"), QStringLiteral("demo123456")));
    QVERIFY(pane());
    QVERIFY(pane()->isVisible());
}

void tst_ConnectionScreen::cleanupTestCase()
{
    m_fx.stop();
}

void tst_ConnectionScreen::init()
{
    m_fx.posts.clear();
    m_fx.prompts.clear();
    Settings::setValue(Settings::AutoConnect, false);
}

void tst_ConnectionScreen::cleanup()
{
    Settings::setValue(Settings::AutoConnect, false);
    QVERIFY(disconnect());
}

bool tst_ConnectionScreen::disconnect()
{
    // The user's disconnect: nothing brings the tunnel back.
    ConnectionIntent::setWanted(false);
    if (status() == VpnBackend::Connected || status() == VpnBackend::Connecting)
        VpnManager::sharedManager().connection().stop();
    return ShellFixture::waitFor([] {
        return status() != VpnBackend::Connecting && status() != VpnBackend::Connected &&
               status() != VpnBackend::Disconnecting;
    });
}

void tst_ConnectionScreen::setUpDrawsIdleAndRunsTheFirstCheckOnce()
{
    ConnectionPage *p = pane();
    QCOMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));
    QCOMPARE(p->connectButton->text(), QStringLiteral("一键换IP"));
    QCOMPARE(p->lineButton->text(), QStringLiteral("线路选择"));
    QCOMPARE(ConnectionPage::assetOf(p->centerImage), QStringLiteral("加载logo"));
    QCOMPARE(p->connectButtonFrame->borderColor(), QColor(Qt::white));
    QCOMPARE(p->connectButtonFrame->borderWidth(), 1.0);
    // The first appearance ran its check; it does not run again in this process.
    QVERIFY(ConnectionPage::phoneBindingChecked());
    // The service's page addresses were fetched at set-up.
    QTRY_VERIFY(m_fx.service()->requestCount(QStringLiteral("api/account/get_url")) >= 1);
}

void tst_ConnectionScreen::eachStatusDrawsItsDisplay_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<double>("statusAlpha");
    QTest::addColumn<double>("lineAlpha");
    QTest::addColumn<QString>("centre");
    QTest::addColumn<double>("centreAlpha");
    QTest::addColumn<double>("percentAlpha");
    QTest::addColumn<QString>("statusImage");
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("frameAlpha");
    QTest::addColumn<double>("border");
    QTest::addColumn<bool>("radar");

    const QString idle = QStringLiteral("换ip－换一换");
    const QString connecting = QStringLiteral("换ip－换一换－连接中-1");
    const QString connected = QStringLiteral("换ip-断开");
    const QString logo = QStringLiteral("加载logo");
    const QString success = QStringLiteral("加载成功");
    const QString one = QStringLiteral("一键换IP");
    const QString off = QStringLiteral("断开连接");
    QTest::newRow("1 disconnected") << 3 << 1 << "暂未连接" << 1.0 << 0.0 << logo << 1.0 << 0.0
                                    << idle << one << 1.0 << 1.0 << false;
    QTest::newRow("2 connecting") << 1 << 2 << "连接中…" << 1.0 << 0.0 << logo << 0.0 << 1.0
                                  << connecting << one << 0.7 << 0.0 << true;
    QTest::newRow("3 connected") << 1 << 3 << "连接成功" << 0.0 << 1.0 << success << 1.0 << 0.0
                                 << connected << off << 1.0 << 1.0 << false;
    // Reasserting, disconnecting and invalid leave the display as it was.
    QTest::newRow("4 reasserting after 3") << 3 << 4 << "连接成功" << 0.0 << 1.0 << success << 1.0
                                           << 0.0 << connected << off << 1.0 << 1.0 << false;
    QTest::newRow("5 disconnecting after 3") << 3 << 5 << "连接成功" << 0.0 << 1.0 << success << 1.0
                                             << 0.0 << connected << off << 1.0 << 1.0 << false;
    QTest::newRow("0 invalid after 1") << 1 << 0 << "暂未连接" << 1.0 << 0.0 << logo << 1.0 << 0.0
                                       << idle << one << 1.0 << 1.0 << false;
    QTest::newRow("4 reasserting after 2") << 2 << 4 << "连接中…" << 1.0 << 0.0 << logo << 0.0
                                           << 1.0 << connecting << one << 0.7 << 0.0 << true;
}

void tst_ConnectionScreen::eachStatusDrawsItsDisplay()
{
    QFETCH(int, from);
    QFETCH(int, status);
    QFETCH(QString, statusText);
    QFETCH(double, statusAlpha);
    QFETCH(double, lineAlpha);
    QFETCH(QString, centre);
    QFETCH(double, centreAlpha);
    QFETCH(double, percentAlpha);
    QFETCH(QString, statusImage);
    QFETCH(QString, button);
    QFETCH(double, frameAlpha);
    QFETCH(double, border);
    QFETCH(bool, radar);

    auto scripted = std::make_unique<ScriptedStatusBackend>();
    ScriptedStatusBackend *backend = scripted.get();
    VpnManager::sharedManager().setBackend(std::move(scripted));
    backend->report(VpnBackend::Status(from));
    backend->report(VpnBackend::Status(status));

    ConnectionPage *p = pane();
    QCOMPARE(p->statusLabel->text(), statusText);
    QCOMPARE(WidgetAlpha::of(p->statusLabel), statusAlpha);
    QCOMPARE(WidgetAlpha::of(p->addressLabel), lineAlpha);
    QCOMPARE(ConnectionPage::assetOf(p->centerImage), centre);
    QCOMPARE(WidgetAlpha::of(p->centerImage), centreAlpha);
    QCOMPARE(WidgetAlpha::of(p->loadPercentLabel), percentAlpha);
    QCOMPARE(ConnectionPage::assetOf(p->statusImage), statusImage);
    QCOMPARE(p->connectButton->text(), button);
    QCOMPARE(WidgetAlpha::of(p->connectButtonFrame), frameAlpha);
    QCOMPARE(p->connectButtonFrame->borderWidth(), border);
    QCOMPARE(p->radarView->isRotating(), radar);
    QCOMPARE(p->radarView->alpha(), radar ? 1.0 : 0.0);

    // Back to the simulated tunnel, idle.
    backend->report(VpnBackend::Disconnected);
    auto simulated = std::make_unique<SimulatedBackend>();
    simulated->setDelays(ConnectionScreenFixture::ConnectMs, ConnectionScreenFixture::DisconnectMs);
    m_fx.simulated = simulated.get();
    VpnManager::sharedManager().setBackend(std::move(simulated));
}

void tst_ConnectionScreen::counterAndRadarWhileConnecting()
{
    ConnectionPage *p = pane();
    // A negotiation that takes longer than the counter runs.
    m_fx.simulated->setDelays(60000, ConnectionScreenFixture::DisconnectMs);
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connecting);
    QCOMPARE(p->loadPercentLabel->text(), QStringLiteral("10%"));
    QTRY_COMPARE(p->loadPercentLabel->text(), QStringLiteral("11%"));

    // The beam turns clockwise, smoothly: it is somewhere else a moment later.
    const qreal first = p->radarView->angle();
    QTest::qWait(150);
    const qreal second = p->radarView->angle();
    QVERIFY(second <= 0.0 && second > -360.0);
    QVERIFY(first != second);

    // A click while connecting is another connect request, not a stop.
    const int checks = m_fx.service()->requestCount(CheckPath);
    p->connectButton->click();
    QTRY_COMPARE(m_fx.service()->requestCount(CheckPath), checks + 1);
    QCOMPARE(status(), VpnBackend::Connecting);

    // The counter stands at 99% once it got there.
    while (p->cycle()->timerNum() != 99 && p->cycle()->timerNum() != 10)
        p->cycle()->process();
    if (p->cycle()->timerNum() == 10) // the timer had already got there
        QCOMPARE(p->loadPercentLabel->text(), QStringLiteral("99%"));
    p->cycle()->process();
    QCOMPARE(p->loadPercentLabel->text(), QStringLiteral("99%"));
    QCOMPARE(p->cycle()->timerNum(), 10);
    QTest::qWait(300);
    QCOMPARE(p->loadPercentLabel->text(), QStringLiteral("99%"));

    ConnectionIntent::setWanted(false);
    VpnManager::sharedManager().connection().stop();
    QTRY_COMPARE(status(), VpnBackend::Disconnected);
    QCOMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));
    QVERIFY(!p->radarView->isRotating());
    m_fx.simulated->setDelays(ConnectionScreenFixture::ConnectMs,
                              ConnectionScreenFixture::DisconnectMs);
}

void tst_ConnectionScreen::radarTurnsClockwise()
{
    RadarView view;
    view.resize(200, 200);
    view.setAngle(0.0);
    const QPointF start = beamCentroid(view);
    // The bright edge leads at the top; the fading trail lies behind it, to the left.
    QVERIFY2(start.x() < -5 && start.y() < -5,
             qPrintable(QStringLiteral("%1 %2").arg(start.x()).arg(start.y())));
    // A quarter of the turn (-90, as the layer counts it) is a clockwise quarter on the
    // screen, which takes (x, y) to (-y, x).
    view.setAngle(-90.0);
    const QPointF quarter = beamCentroid(view);
    QVERIFY2(qAbs(quarter.x() + start.y()) < 3 && qAbs(quarter.y() - start.x()) < 3,
             qPrintable(QStringLiteral("%1 %2").arg(quarter.x()).arg(quarter.y())));
}

void tst_ConnectionScreen::randomLineIsShownButNotRemembered()
{
    ConnectionPage *p = pane();
    // An address stored without a name counts as no choice.
    Settings::setValue(Settings::ChosenLineAddress, QStringLiteral("127.0.0.9"));
    Settings::setValue(Settings::ChosenLineName, QString());
    const int randoms = m_fx.service()->requestCount(RandomPath);
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QCOMPARE(m_fx.service()->requestCount(RandomPath), randoms + 1);
    QVERIFY(profileAddress() != QStringLiteral("127.0.0.9"));
    QVERIFY(p->lineButton->text() != QStringLiteral("线路选择"));
    QVERIFY(Settings::text(Settings::ChosenLineName).isEmpty());
    QCOMPARE(Settings::text(Settings::ChosenLineAddress), QStringLiteral("127.0.0.9"));

    // Connected: the address line in place of the status text, the button disconnects.
    const QString expected =
        QStringLiteral("当前IP：") + m_fx.service()->publicAddress().address() +
        QStringLiteral("，归属地：") + m_fx.service()->publicAddress().province() +
        QLatin1Char(' ') + m_fx.service()->publicAddress().city();
    QTRY_COMPARE(p->addressLabel->text(), expected);
    QCOMPARE(p->connectButton->text(), QStringLiteral("断开连接"));
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Disconnected);
    QCOMPARE(p->connectButton->text(), QStringLiteral("一键换IP"));

    // The next press asks for a new random line again; a restart shows "线路选择".
    p->connectButton->click();
    QTRY_COMPARE(m_fx.service()->requestCount(RandomPath), randoms + 2);
    QTRY_COMPARE(status(), VpnBackend::Connected);
    // The next run: a connection of its own, and the page made before it starts.
    ConnectionManager nextRun;
    auto fresh = std::make_unique<ConnectionPage>(&nextRun);
    nextRun.start();
    QCOMPARE(fresh->lineButton->text(), QStringLiteral("线路选择"));
    // A tunnel that is up when the connection starts is shown connected, with its address.
    QTRY_COMPARE(fresh->connectButton->text(), QStringLiteral("断开连接"));
    QTRY_VERIFY(fresh->addressLabel->text().startsWith(QStringLiteral("当前IP：")));
}

void tst_ConnectionScreen::chosenLineIsRememberedAndConnected()
{
    ConnectionPage *p = pane();
    // Choosing only remembers the line.
    const int checks = m_fx.service()->requestCount(CheckPath);
    p->connection()->chooseLine(line(QStringLiteral("127.0.0.10"), QStringLiteral("太原")));
    QCOMPARE(p->lineButton->text(), QStringLiteral("太原"));
    QCOMPARE(Settings::text(Settings::ChosenLineName), QStringLiteral("太原"));
    QTest::qWait(100);
    QCOMPARE(m_fx.service()->requestCount(CheckPath), checks);

    // Confirming connects to the line's own address, without a random line.
    const int randoms = m_fx.service()->requestCount(RandomPath);
    p->connection()->connectToLine(line(QStringLiteral("127.0.0.9"), QStringLiteral("临汾")));
    QCOMPARE(p->lineButton->text(), QStringLiteral("临汾"));
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QCOMPARE(profileAddress(), QStringLiteral("127.0.0.9"));
    QCOMPARE(Settings::text(Settings::ChosenLineAddress), QStringLiteral("127.0.0.9"));
    QCOMPARE(m_fx.service()->requestCount(RandomPath), randoms);
}

void tst_ConnectionScreen::anotherLineWhileConnectedSwitchesToIt()
{
    ConnectionPage *p = pane();
    const std::vector<CatalogueLine> &lines = m_fx.service()->lines().lines();
    const CatalogueLine &first = lines.front();
    const CatalogueLine &second = lines.back();
    QVERIFY(first.city != second.city);
    auto record = [](const CatalogueLine &l) {
        ServiceLine r = line(l.ipNum, l.city);
        r.province = l.province;
        return r;
    };
    auto located = [p](const CatalogueLine &l) {
        return p->addressLabel->text().endsWith(QStringLiteral("，归属地：") + l.province +
                                                QLatin1Char(' ') + l.city);
    };

    // The address found after connecting lies in the connected line's city.
    p->connection()->connectToLine(record(first));
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QTRY_VERIFY(located(first));

    // Another line chosen and confirmed in the picker while connected: the tunnel is taken
    // down and comes up to that line, and the address line follows it.
    p->connection()->chooseLine(record(second));
    QCOMPARE(p->lineButton->text(), second.city);
    p->connection()->connectToLine(record(second));
    QTRY_COMPARE(profileAddress(), second.ipNum);
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QTRY_VERIFY(located(second));
    QCOMPARE(p->lineButton->text(), second.city);

    // Confirming the line the tunnel already leads to leaves it up.
    const int checks = m_fx.service()->requestCount(CheckPath);
    p->connection()->connectToLine(record(second));
    QTest::qWait(200);
    QCOMPARE(status(), VpnBackend::Connected);
    QCOMPARE(m_fx.service()->requestCount(CheckPath), checks);
}

void tst_ConnectionScreen::cycleReconnectsAfterItsLength()
{
    ConnectionPage *p = pane();
    ConnectionCycle *cycle = p->cycle();
    Settings::setValue(Settings::CycleSeconds, 5); // reads as the ten-second floor
    Settings::setValue(Settings::AutoConnect, true);
    // The cycle is armed when the tunnel reports connected.
    QElapsedTimer clock;
    QMetaObject::Connection armed =
        QObject::connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, this,
                         [&clock](VpnBackend::Status s) {
                             if (s == VpnBackend::Connected && !clock.isValid())
                                 clock.start();
                         });
    p->connection()->connectToLine(line(QStringLiteral("127.0.0.9"), QStringLiteral("临汾")));
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QTRY_VERIFY(cycle->cycleTimerActive());
    QCOMPARE(cycle->cycleTimerInterval(), 10000);
    QTRY_VERIFY(!p->addressLabel->text().isEmpty());
    const QString before = p->addressLabel->text();

    QObject::disconnect(armed);
    QSignalSpy reconnecting(cycle, &ConnectionCycle::reconnecting);
    QSignalSpy statuses(&VpnManager::sharedManager(), &VpnManager::statusChanged);
    QSignalSpy switched(cycle, &ConnectionCycle::tunnelSwitched);
    QVERIFY(reconnecting.wait(12000));
    QVERIFY2(clock.elapsed() >= 9900, qPrintable(QString::number(clock.elapsed())));
    // The same line comes up beside the tunnel in use and takes over; the screen stays
    // connected all along.
    QTRY_COMPARE(switched.size(), 1);
    QCOMPARE(statuses.size(), 0);
    QCOMPARE(p->connectButton->text(), QStringLiteral("断开连接"));
    QCOMPARE(profileAddress(), QStringLiteral("127.0.0.9"));
    QTRY_VERIFY(p->addressLabel->text() != before); // the public address changed
    QTRY_VERIFY(cycle->cycleTimerActive());

    // Without a chosen line every cycle asks for a new random line.
    Settings::setValue(Settings::ChosenLineName, QString());
    const int randoms = m_fx.service()->requestCount(RandomPath);
    cycle->reConnect();
    QTRY_COMPARE(m_fx.service()->requestCount(RandomPath), randoms + 1);
    QTRY_COMPARE(switched.size(), 2);
    QCOMPARE(status(), VpnBackend::Connected);
    QVERIFY(profileAddress() != QStringLiteral("127.0.0.9"));

    // The user's disconnect ends the cycle.
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Disconnected);
    QVERIFY(!cycle->cycleTimerActive());
    QCOMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));
}

void tst_ConnectionScreen::cycleSwitchedOffLeavesADisconnectAlone()
{
    ConnectionPage *p = pane();
    ConnectionCycle *cycle = p->cycle();
    Settings::setValue(Settings::AutoConnect, true);
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QTRY_VERIFY(cycle->cycleTimerActive());

    // Switched off while connected, then disconnected: the armed timer is left to fire once.
    Settings::setValue(Settings::AutoConnect, false);
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Disconnected);
    QVERIFY(cycle->cycleTimerActive());

    // Firing with the tunnel down brings nothing back and asks the service nothing.
    const int checks = m_fx.service()->requestCount(CheckPath);
    const int randoms = m_fx.service()->requestCount(RandomPath);
    cycle->reConnect();
    QVERIFY(!cycle->isReconnect());
    QTest::qWait(300);
    QCOMPARE(status(), VpnBackend::Disconnected);
    QCOMPARE(m_fx.service()->requestCount(CheckPath), checks);
    QCOMPARE(m_fx.service()->requestCount(RandomPath), randoms);

    // The user's next disconnect is a disconnect, not a reconnect.
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connected);
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Disconnected);
    QTest::qWait(300);
    QCOMPARE(status(), VpnBackend::Disconnected);
    QCOMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));
    cycle->stopCycle();
}

void tst_ConnectionScreen::refusedCycleReconnectIsShown()
{
    ConnectionPage *p = pane();
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QTRY_VERIFY(!p->addressLabel->text().isEmpty());

    // The service refuses the account check of the cycle's change, asked before anything of
    // the tunnel moved: the screen shows the service's message and the tunnel in use stays.
    m_fx.service()->setOddAnswer(CheckPath, OddAnswer::Refused);
    const int checks = m_fx.service()->requestCount(CheckPath);
    p->cycle()->reConnect();
    QTRY_COMPARE(m_fx.hubMessages(), QStringList{QStringLiteral("服务暂时拒绝了此操作")});
    QCOMPARE(m_fx.service()->requestCount(CheckPath), checks + 1);
    QTRY_VERIFY(!p->cycle()->isReconnect());
    QCOMPARE(status(), VpnBackend::Connected);
    QCOMPARE(p->connectButton->text(), QStringLiteral("断开连接"));
    QCOMPARE(WidgetAlpha::of(p->addressLabel), 1.0);

    // The check passes but the tunnel refuses to start: shown as down as well.
    m_fx.service()->setOddAnswer(CheckPath, OddAnswer::None);
    auto scripted = std::make_unique<ScriptedStatusBackend>();
    ScriptedStatusBackend *backend = scripted.get();
    VpnManager::sharedManager().setBackend(std::move(scripted));
    backend->report(VpnBackend::Connected);
    QCOMPARE(p->connectButton->text(), QStringLiteral("断开连接"));
    backend->refuseStart = QStringLiteral("no control socket");
    QSignalSpy down(&VpnManager::sharedManager(), &VpnManager::statusChanged);
    p->cycle()->reConnect();
    // One tunnel at a time here: the change takes it down, and its start is refused.
    QTRY_COMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));
    QCOMPARE(down.size(), 1);
    QCOMPARE(p->connectButton->text(), QStringLiteral("一键换IP"));
    auto simulated = std::make_unique<SimulatedBackend>();
    simulated->setDelays(ConnectionScreenFixture::ConnectMs, ConnectionScreenFixture::DisconnectMs);
    m_fx.simulated = simulated.get();
    VpnManager::sharedManager().setBackend(std::move(simulated));
    m_fx.service()->setOddAnswer(CheckPath, OddAnswer::Refused);

    // A refusal of the user's own press stays quiet, as before.
    m_fx.posts.clear();
    p->connectButton->click();
    QTRY_COMPARE(m_fx.service()->requestCount(CheckPath), checks + 2);
    QTest::qWait(200);
    QVERIFY(m_fx.hubMessages().isEmpty());
    QCOMPARE(status(), VpnBackend::Disconnected);
    m_fx.service()->setOddAnswer(CheckPath, OddAnswer::None);
}

void tst_ConnectionScreen::remainingTimePrompt_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("jumpPosts");
    QTest::newRow("no phone") << ""
                              << "PhoneBindingOfferDialog" << 1;
    QTest::newRow("phone bound") << "13800138000"
                                 << "NoTimeLeftDialog" << 0;
}

void tst_ConnectionScreen::remainingTimePrompt()
{
    QFETCH(QString, phone);
    QFETCH(QString, prompt);
    QFETCH(int, jumpPosts);
    ConnectionPage *p = pane();
    // The checks of earlier connect requests are due first.
    QTest::qWait(ConnectionCycle::RemainingTimeCheckMs + 100);
    Settings::setValue(Settings::Phone, phone);
    setLastTime(0);

    // Every connect request is followed half a second later by the prompt.
    QElapsedTimer clock;
    clock.start();
    p->connectButton->click();
    QVERIFY(ShellFixture::waitFor([this] { return !m_fx.prompts.seen.isEmpty(); }));
    QVERIFY(clock.elapsed() >= 450);
    QCOMPARE(m_fx.prompts.seen, QStringList{prompt});

    // The first-appearance check posts "JumpToBindPhone" only without a phone.
    m_fx.prompts.clear();
    p->cycle()->judgeCharge();
    QCOMPARE(m_fx.postCount(QStringLiteral("JumpToBindPhone")), jumpPosts);

    // With time left, or no "last_time" at all, nothing is asked.
    m_fx.prompts.clear();
    setLastTime(5);
    p->cycle()->judgeShowAlert();
    QJsonObject info = LoginSession::share().loginInfo();
    info.remove(QStringLiteral("last_time"));
    LoginSession::share().setLoginInfo(info);
    p->cycle()->judgeShowAlert();
    p->cycle()->judgeCharge();
    QTest::qWait(100);
    QVERIFY(m_fx.prompts.seen.isEmpty());
    QCOMPARE(m_fx.postCount(QStringLiteral("JumpToBindPhone")), jumpPosts);
    setLastTime(558);
}

void tst_ConnectionScreen::noTimeLeftConfirmLeadsToPurchase()
{
    QTest::qWait(ConnectionCycle::RemainingTimeCheckMs + 100);
    Settings::setValue(Settings::Phone, QStringLiteral("13800138000"));
    setLastTime(0);
    QWidget *main = ShellFixture::mainWindow();
    QRect promptFrame;
    m_fx.prompts.setAnswer([&promptFrame](QWidget *content) {
        promptFrame = content->window()->frameGeometry();
        if (auto *button = content->findChild<QPushButton *>(QStringLiteral("confirmButton")))
            button->click();
    });
    pane()->connectButton->click();
    QVERIFY(ShellFixture::waitFor([this] { return !m_fx.prompts.seen.isEmpty(); }));
    QVERIFY(!ModalSession::isRunning());
    QCOMPARE(promptFrame.size(), QSize(245, 190));
    QCOMPARE(promptFrame.center(), main->frameGeometry().center());
    QCOMPARE(m_fx.postCount(QStringLiteral("ChoseLeftView")), 1);
    MainMenu *menu = WindowManager::instance().mainMenu();
    QCOMPARE(menu->selectedIndex(), 1);
    menu->clickButton(MainMenu::ChangeIPTag);
    setLastTime(558);
}

void tst_ConnectionScreen::lineButtonTogglesThePicker()
{
    QWidget *main = ShellFixture::mainWindow();
    const QSize before = main->size();
    pane()->lineButton->click();
    QCOMPARE(m_fx.postCount(QStringLiteral("IPShowRightMainView")), 1);
    QVERIFY(main->size() != before);
    pane()->lineButton->click();
    QCOMPARE(main->size(), before);
}

void tst_ConnectionScreen::savedSettingsTakeEffectOnTheNextConnection()
{
    ConnectionPage *p = pane();
    PaneStack *right = WindowManager::instance().paneStack();
    auto *settings = qobject_cast<ConnectionSettingsPage *>(
        right->panes.value(PaneStack::SettingPaneIndex).data());
    QVERIFY(settings);
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QVERIFY(!p->cycle()->cycleTimerActive());

    // Saved with the cycle on while connected: the tunnel goes down and the screen is idle.
    ShellFixture::clearToasts();
    settings->autoToggle->setChecked(true);
    settings->timeTextField->setText(QStringLiteral("25"));
    settings->saveButton->click();
    QCOMPARE(ShellFixture::toastsOn(WindowManager::instance().centralWidget()),
             QStringList{QStringLiteral("保存成功")});
    QTRY_COMPARE(status(), VpnBackend::Disconnected);
    QCOMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));

    // The next connection runs on the new length.
    p->connectButton->click();
    QTRY_COMPARE(status(), VpnBackend::Connected);
    QTRY_VERIFY(p->cycle()->cycleTimerActive());
    QCOMPARE(p->cycle()->cycleTimerInterval(), 25000);
    settings->autoToggle->setChecked(false);
    settings->timeTextField->setText(QStringLiteral("10"));
    settings->saveButton->click();
}

void tst_ConnectionScreen::expiredSessionShowsTheNotice()
{
    ConnectionPage *p = pane();
    QTest::qWait(ConnectionCycle::RemainingTimeCheckMs + 100);
    ShellFixture::clearToasts();
    m_fx.service()->expireSessions();
    p->connection()->connectToLine(line(QStringLiteral("127.0.0.9"), QStringLiteral("临汾")));
    QTRY_COMPARE(m_fx.hubMessages(), QStringList{QStringLiteral("登录已过期，请重新登录")});
    QCOMPARE(ShellFixture::toastsOn(WindowManager::instance().centralWidget()), m_fx.hubMessages());
    // The tunnel was not started: the display stays idle.
    QTest::qWait(200);
    QCOMPARE(status(), VpnBackend::Disconnected);
    QCOMPARE(p->statusLabel->text(), QStringLiteral("暂未连接"));
}

QTEST_MAIN(tst_ConnectionScreen)
#include "tst_ConnectionScreen.moc"
