/*
 * Draws the state of one ConnectionCycle and passes the user's clicks back to it. Construction
 * makes the cycle and its ReconnectPolicy; the labels and buttons come in viewDidLoad, which
 * connects the signals and then starts the cycle. From there displayChanged leads through
 * showDisplay to one of three state methods, each setting the pictures, texts, opacities and radar
 * for its display. The policy's signals take the same path, so that an idle display can carry the
 * reconnecting text. Prompts and the logout are put off to the event loop, away from the cycle's
 * own calls.
 */
#include "UI/Connection/KRChangeIPLeftViewController.h"

#include "UI/Connection/TrafficBlockedNotice.h"

#include "Client/ProfileWriter.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/KRSaver.h"
#include "UI/Connection/KRBorderView.h"
#include "UI/Connection/KRRadarScanView.h"
#include "UI/Connection/KRViewAlpha.h"
#include "UI/Shell/Logout.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/AccessibleNames.h"
#include "UI/Toolkit/AlertSheet.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/Storyboard.h"
#include "VPN/VpnManager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRChangeIPLeftViewController)

namespace {
constexpr int RadarSide = 200;
constexpr int CenterSide = 96;
constexpr int FirstAppearanceCheckMs = 1000;
constexpr const char *AssetProperty = "assetName";
} // namespace

// m_policy is built from m_cycle, so m_cycle must stay declared before it: members are initialised
// in declaration order. The labels and buttons do not exist yet, so nothing here may draw.
KRChangeIPLeftViewController::KRChangeIPLeftViewController(QWidget *parent)
    : ViewController(parent), m_cycle(new ConnectionCycle(this)),
      m_policy(new ReconnectPolicy(m_cycle, this))
{
    setObjectName(QStringLiteral("KRChangeIPLeftViewController"));
    m_policy->watchSystem();
}

KRChangeIPLeftViewController::~KRChangeIPLeftViewController() = default;

// Gives an empty string for a null view, and for a view that showAsset never filled, since the
// property is then unset.
QString KRChangeIPLeftViewController::assetOf(const QLabel *view)
{
    return view ? view->property(AssetProperty).toString() : QString();
}

// A pixmap keeps no asset name, so the name goes into a property for assetOf to read; a picture
// set without this method would leave assetOf out of date.
void KRChangeIPLeftViewController::showAsset(QLabel *view, const QString &name, const QSize &size)
{
    view->setProperty(AssetProperty, name);
    view->setPixmap(Assets::image(name, size));
}

void KRChangeIPLeftViewController::buildViews()
{
    setStyleSheet(QStringLiteral(
        "#connectStatus{color:white;font-size:16px;}"
        "#connectLineStatus{color:white;font-size:13px;}"
        "#loadPercentLabel{color:white;font-size:30px;font-weight:bold;}"
        "#connectButton{background:transparent;border:none;font-size:16px;padding:0;}"
        "#choseLineButton{background:rgba(255,255,255,0.06);border:1px solid #333a4d;"
        "border-radius:6px;font-size:14px;}"
        "#choseLineButton:hover{background:rgba(255,255,255,0.12);}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 18, 16, 18);
    layout->setSpacing(0);

    // The radar: background, turning beam, centre picture and the counter in one place.
    auto *radar = new QWidget(this);
    radar->setFixedSize(RadarSide, RadarSide);
    auto *stack = new QGridLayout(radar);
    stack->setContentsMargins(0, 0, 0, 0);
    // The four radar views share grid cell (0,0), and siblings created later lie on top: beam over
    // background, centre picture over beam, counter over all. Changing the order of creation
    // changes what covers what.
    ridaBackgroundImage = new QLabel(radar);
    ridaBackgroundImage->setObjectName(QStringLiteral("ridaBackgroundImage"));
    ridaBackgroundImage->setFixedSize(RadarSide, RadarSide);
    showAsset(ridaBackgroundImage, QStringLiteral("雷达背景"), QSize(RadarSide, RadarSide));
    ridaScanImage = new KRRadarScanView(radar);
    ridaScanImage->setObjectName(QStringLiteral("ridaScanImage"));
    ridaScanImage->setFixedSize(RadarSide, RadarSide);
    centerImageView = new QLabel(radar);
    centerImageView->setObjectName(QStringLiteral("centerImageView"));
    centerImageView->setFixedSize(CenterSide, CenterSide);
    loadPercentLabel = new QLabel(radar);
    loadPercentLabel->setObjectName(QStringLiteral("loadPercentLabel"));
    loadPercentLabel->setAlignment(Qt::AlignCenter);
    stack->addWidget(ridaBackgroundImage, 0, 0, Qt::AlignCenter);
    stack->addWidget(ridaScanImage, 0, 0, Qt::AlignCenter);
    stack->addWidget(centerImageView, 0, 0, Qt::AlignCenter);
    stack->addWidget(loadPercentLabel, 0, 0, Qt::AlignCenter);
    layout->addWidget(radar, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    // The status text and, once connected, the address line in its place.
    auto *status = new QWidget(this);
    status->setFixedHeight(40);
    auto *statusStack = new QGridLayout(status);
    statusStack->setContentsMargins(0, 0, 0, 0);
    connectStatus = new QLabel(status);
    connectStatus->setObjectName(QStringLiteral("connectStatus"));
    connectStatus->setAlignment(Qt::AlignCenter);
    connectLineStatus = new QLabel(status);
    connectLineStatus->setObjectName(QStringLiteral("connectLineStatus"));
    connectLineStatus->setAlignment(Qt::AlignCenter);
    connectLineStatus->setWordWrap(true);
    connectLineStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Both labels fill the same cell, so each state method must give one of them opacity 1 and the
    // other 0; otherwise the two texts overprint.
    statusStack->addWidget(connectStatus, 0, 0);
    statusStack->addWidget(connectLineStatus, 0, 0);
    layout->addWidget(status);
    layout->addWidget(new TrafficBlockedNotice(m_cycle, this));
    layout->addSpacing(16);

    // The one-click button in its frame, with the status picture beside its title.
    connectBackView = new KRBorderView(this);
    connectBackView->setObjectName(QStringLiteral("connectBackView"));
    connectBackView->setFixedSize(240, 46);
    // Half the 46 pixel height, which makes the ends full half circles.
    connectBackView->setCornerRadius(23);
    auto *buttonRow = new QHBoxLayout(connectBackView);
    buttonRow->setContentsMargins(18, 0, 18, 0);
    buttonRow->setSpacing(8);
    connectStatusImageView = new QLabel(connectBackView);
    connectStatusImageView->setObjectName(QStringLiteral("connectStatusImageView"));
    connectStatusImageView->setFixedSize(22, 22);
    connectStatusImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    connectButton = new QPushButton(connectBackView);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setCursor(Qt::PointingHandCursor);
    // 44 inside the 46 pixel frame leaves one pixel above and below for the border of width 1.0.
    connectButton->setFixedHeight(44);
    buttonRow->addStretch();
    buttonRow->addWidget(connectStatusImageView);
    buttonRow->addWidget(connectButton);
    buttonRow->addStretch();
    layout->addWidget(connectBackView, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    choseLineButton = new QPushButton(this);
    choseLineButton->setObjectName(QStringLiteral("choseLineButton"));
    choseLineButton->setCursor(Qt::PointingHandCursor);
    choseLineButton->setFixedSize(240, 40);
    layout->addWidget(choseLineButton, 0, Qt::AlignHCenter);
    layout->addStretch();

    QObject::connect(connectButton, &QPushButton::clicked, this,
                     &KRChangeIPLeftViewController::connectVPN);
    QObject::connect(choseLineButton, &QPushButton::clicked, this,
                     &KRChangeIPLeftViewController::choseLine);
}

// The order matters: the views must exist before signals are connected to them, and the signals
// must be connected before cycle->start(), whose first display would otherwise not be drawn.
void KRChangeIPLeftViewController::viewDidLoad()
{
    buildViews();
    connectBackView->setBorderColor(Qt::white);
    connectBackView->setBorderWidth(1.0);
    ControlStyle::setTitleTextColor(connectButton, Qt::white);
    ControlStyle::setTitleTextColor(choseLineButton, Qt::white);

    ConnectionCycle *cycle = m_cycle;
    QObject::connect(cycle, &ConnectionCycle::displayChanged, this,
                     &KRChangeIPLeftViewController::showDisplay);
    QObject::connect(cycle, &ConnectionCycle::loadPercentChanged, loadPercentLabel,
                     &QLabel::setText);
    QObject::connect(cycle, &ConnectionCycle::lineButtonTitleChanged, choseLineButton,
                     [this](const QString &line) { choseLineButton->setText(lineTitle(line)); });
    QObject::connect(
        cycle, &ConnectionCycle::publicAddressChanged, this,
        [this](const QString &ip, const QString &province, const QString &city, const QString &) {
            connectLineStatus->setText(addressLine(ip, province, city));
            AccessibleNames::announce(connectLineStatus, connectLineStatus->text());
        });
    // The account check found the session expired: the user must log in again.
    QObject::connect(cycle, &ConnectionCycle::sessionExpired, this,
                     &Logout::returnAfterSessionExpired, Qt::QueuedConnection);
    // The display can stay Idle while the policy's state changes, so displayChanged alone is not
    // enough; redrawing the current display renews the reconnecting text and the button title.
    QObject::connect(m_policy, &ReconnectPolicy::reconnectingChanged, this,
                     [this] { showDisplay(m_cycle->display()); });
    QObject::connect(m_policy, &ReconnectPolicy::attemptScheduled, this,
                     [this] { showDisplay(m_cycle->display()); });
    QObject::connect(
        cycle, &ConnectionCycle::remainingTimePromptDue, this, [this](bool offerPhoneBinding) {
            // The prompt's nested loop runs outside the cycle's timer call.
            QTimer::singleShot(0, this,
                               [this, offerPhoneBinding] { judgeShowAlert(offerPhoneBinding); });
        });

    // Observes the tunnel and the line choices and draws the idle display.
    cycle->start();
    settingConnectingName();
    cycle->getUrl();
    showTunnelLeftUp();
}

// The answer may arrive after the cycle is gone, hence the QPointer. vpnStatusDidChanged is called
// only when the display disagrees with the tunnel: a Connected tunnel under an Idle display
// triggers it, while one already drawn as Connected does not, so a change the cycle has already
// shown is not handled twice.
void KRChangeIPLeftViewController::showTunnelLeftUp()
{
    // Quitting leaves the tunnel up; the next run shows it as it is rather than as idle.
    VpnManager::sharedManager().refreshStatus([cycle = QPointer<ConnectionCycle>(m_cycle)] {
        if (!cycle)
            return;
        using Display = ConnectionCycle::Display;
        const VpnBackend::Status status = VpnManager::sharedManager().connection().status();
        if ((status == VpnBackend::Connected && cycle->display() != Display::Connected) ||
            (status == VpnBackend::Connecting && cycle->display() != Display::Connecting))
            cycle->vpnStatusDidChanged();
    });
}

// The flag is set before the timer starts, so a second appearance within that second schedules
// nothing. Once the flag is cleared in KRSaver, the next appearance checks again. The cycle is the
// timer's context object, so destroying it cancels the call.
void KRChangeIPLeftViewController::viewDidAppear()
{
    KRSaver &saver = KRSaver::share();
    if (saver.isTestBindPhone())
        return;
    saver.setIsTestBindPhone(true);
    QTimer::singleShot(FirstAppearanceCheckMs, m_cycle, &ConnectionCycle::judgeCharge);
}

// While the policy is reconnecting, the button reads 断开连接 even over an Idle display, so the click
// has to end the attempts instead of starting a connection. Otherwise the cycle's connectVPN gets
// the click, also when the tunnel is up.
void KRChangeIPLeftViewController::connectVPN()
{
    if (m_policy->isReconnecting())
        m_cycle->disconnectTunnel();
    else
        m_cycle->connectVPN();
}

void KRChangeIPLeftViewController::choseLine()
{
    NotificationCenter::defaultCenter().post(NotificationNames::IPShowRightMainView, {});
}

void KRChangeIPLeftViewController::settingConnectingName()
{
    choseLineButton->setText(lineTitle(m_cycle->lineButtonTitle()));
}

// The argument picks the state method, but those methods take their words from m_cycle->display(),
// so the cycle must already hold the new display when it emits displayChanged.
void KRChangeIPLeftViewController::showDisplay(ConnectionCycle::Display display)
{
    switch (display) {
    case ConnectionCycle::Display::Idle:
        disConnectState();
        break;
    case ConnectionCycle::Display::Connecting:
        connectingState();
        break;
    case ConnectionCycle::Display::Connected:
        connectedState();
        break;
    }
    // Must come after disConnectState, which writes the plain idle texts; showReconnecting
    // replaces just the status text and the button title and leaves pictures, opacities and radar
    // as set there.
    if (display == ConnectionCycle::Display::Idle && m_policy->isReconnecting())
        showReconnecting();
}

QString KRChangeIPLeftViewController::statusText(ConnectionCycle::Display display)
{
    switch (display) {
    case ConnectionCycle::Display::Idle:
        return tr("暂未连接");
    case ConnectionCycle::Display::Connecting:
        return tr("连接中…");
    case ConnectionCycle::Display::Connected:
        return tr("连接成功");
    }
    return {};
}

// Connecting shares the idle title 一键换IP; the title for reconnecting is set in showReconnecting
// instead.
QString KRChangeIPLeftViewController::buttonTitle(ConnectionCycle::Display display)
{
    return display == ConnectionCycle::Display::Connected ? tr("断开连接") : tr("一键换IP");
}

QString KRChangeIPLeftViewController::lineTitle(const QString &chosenLine)
{
    // The cycle names the chosen line's city; without one the button asks for a line.
    return chosenLine.isEmpty() ? tr("线路选择") : chosenLine;
}

QString KRChangeIPLeftViewController::addressLine(const QString &ip, const QString &province,
                                                  const QString &city)
{
    // The three-string arg fills all places in one pass, so a "%1" inside a name would not be
    // taken for a place marker.
    return tr("当前IP：%1，归属地：%2 %3").arg(ip, province, city);
}

// Waiting for the network comes first, then a known wait, and a wait of 0 leaves the general text.
// With 5 seconds to go the label reads 连接已断开，5秒后重新连接. The number is fixed when drawn and does not
// count down by itself; attemptScheduled draws it anew.
void KRChangeIPLeftViewController::showReconnecting()
{
    QString text = tr("连接已断开，重新连接中…");
    if (m_policy->isWaitingForNetwork())
        text = tr("连接已断开，等待网络恢复后重新连接");
    else if (const int seconds = m_policy->secondsUntilAttempt())
        text = tr("连接已断开，%1秒后重新连接").arg(seconds);
    connectStatus->setText(text);
    connectButton->setText(tr("断开连接"));
}

// May run again while already connecting, as the policy's signals redraw the current display. The
// percentage is therefore read from the cycle and not reset, so a redraw at 42% stays at 42%.
void KRChangeIPLeftViewController::connectingState()
{
    KRViewAlpha::set(centerImageView, 0.0);
    connectBtnBackViewDisable();
    KRViewAlpha::set(loadPercentLabel, 1.0);
    loadPercentLabel->setText(m_cycle->loadPercentText());
    KRViewAlpha::set(connectLineStatus, 0.0);
    KRViewAlpha::set(connectStatus, 1.0);
    connectStatus->setText(statusText(m_cycle->display()));
    showAsset(connectStatusImageView, QStringLiteral("换ip－换一换－连接中-1"), QSize(22, 22));
    connectButton->setText(buttonTitle(m_cycle->display()));
    startRadarAnimation();
}

void KRChangeIPLeftViewController::connectedState()
{
    KRViewAlpha::set(centerImageView, 1.0);
    KRViewAlpha::set(loadPercentLabel, 0.0);
    showAsset(centerImageView, QStringLiteral("加载成功"), QSize(CenterSide, CenterSide));
    connectBtnBackViewEnable();
    connectStatus->setText(statusText(m_cycle->display()));
    showAsset(connectStatusImageView, QStringLiteral("换ip-断开"), QSize(22, 22));
    connectButton->setText(buttonTitle(m_cycle->display()));
    stopRadarAnimation();
    // The address line takes the place of the status text; its text follows the lookup.
    KRViewAlpha::set(connectLineStatus, 1.0);
    KRViewAlpha::set(connectStatus, 0.0);
}

// The status label must end visible, since showReconnecting writes into it and sets no opacity
// itself.
void KRChangeIPLeftViewController::disConnectState()
{
    KRViewAlpha::set(centerImageView, 1.0);
    KRViewAlpha::set(loadPercentLabel, 0.0);
    showAsset(centerImageView, QStringLiteral("加载logo"), QSize(CenterSide, CenterSide));
    connectBtnBackViewEnable();
    connectStatus->setText(statusText(m_cycle->display()));
    showAsset(connectStatusImageView, QStringLiteral("换ip－换一换"), QSize(22, 22));
    connectButton->setText(buttonTitle(m_cycle->display()));
    stopRadarAnimation();
    KRViewAlpha::set(connectLineStatus, 0.0);
    KRViewAlpha::set(connectStatus, 1.0);
}

void KRChangeIPLeftViewController::startRadarAnimation()
{
    ridaScanImage->startRotation();
}

void KRChangeIPLeftViewController::stopRadarAnimation()
{
    ridaScanImage->stopRotation();
}

// Undoes all three changes of connectBtnBackViewDisable; a change added there needs its
// counterpart here, or it would remain after connecting.
void KRChangeIPLeftViewController::connectBtnBackViewEnable()
{
    KRViewAlpha::set(connectBackView, 1.0);
    connectBackView->setBorderColor(Qt::white);
    connectBackView->setBorderWidth(1.0);
}

// Changes the look of the frame: opacity 0.7 and no border. It does not call setEnabled on the
// button, so connectVPN has to expect clicks while connecting.
void KRChangeIPLeftViewController::connectBtnBackViewDisable()
{
    KRViewAlpha::set(connectBackView, 0.7);
    connectBackView->setBorderColor(Qt::transparent);
    connectBackView->setBorderWidth(0.0);
}

// The zero timer in viewDidLoad delays this call, so the check is made when the prompt would open,
// not when it was asked for: of two requests queued together, the second finds the first prompt
// running and returns.
void KRChangeIPLeftViewController::judgeShowAlert(bool offerPhoneBinding)
{
    // One prompt at a time: a connect request while a prompt stands asks nothing more.
    if (ModalSession::isRunning())
        return;
    // Without a loaded main window the prompt is still run, with a null parent.
    MainWindow *main = WindowManager::instance().mainWindow();
    QWidget *mainWindow =
        main && main->isWindowLoaded() ? static_cast<QWidget *>(main->window()) : nullptr;
    PromptWindow::runModal(offerPhoneBinding ? QStringLiteral("PhoneBindingOfferDialog")
                                             : QStringLiteral("KRNoLeftTimeVC"),
                           mainWindow);
}
