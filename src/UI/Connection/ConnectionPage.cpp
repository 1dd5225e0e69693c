/*
 * Presents the connection cycle's state and passes the user's clicks on. The constructor creates
 * the views, connects them to the cycle and the reconnect policy, then draws the current state
 * once, since signals sent earlier were missed. Changes of state and reconnect news both run
 * through showDisplay, which sets the whole look for one state; progress, line name and address go
 * straight to their labels. Session expiry, failed reconnects and phone binding are passed on as
 * notifications, while the prompt for an account without time is opened here.
 */
#include "UI/Connection/ConnectionPage.h"

#include "Client/ConnectionManager.h"
#include "Client/ProfileWriter.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "UI/Account/PhoneBindingOfferDialog.h"
#include "UI/Connection/BorderWidget.h"
#include "UI/Connection/NoTimeLeftDialog.h"
#include "UI/Connection/RadarView.h"
#include "UI/Connection/TrafficBlockedNotice.h"
#include "UI/Connection/WidgetAlpha.h"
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

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int RadarSide = 200;
constexpr int CenterSide = 96;
constexpr int FirstAppearanceCheckMs = 1000;
// Key of the dynamic property in which showAsset keeps a picture's name; a pixmap does not carry
// the name it was loaded by.
constexpr const char *AssetProperty = "assetName";

} // namespace

// The connection must not be null: its cycle and policy are fetched in the initialisers, before
// the body runs. They are read from the parameter, so the order in which the members are declared
// does not matter.
ConnectionPage::ConnectionPage(ConnectionManager *connection, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_cycle(connection->cycle()),
      m_policy(connection->reconnectPolicy())
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("ConnectionPage"));
    build();
}

ConnectionCycle *ConnectionPage::cycle() const
{
    return m_cycle;
}

ReconnectPolicy *ConnectionPage::reconnectPolicy() const
{
    return m_policy;
}

ConnectionPage::~ConnectionPage() = default;

// Gives an empty name for a null label and for one that showAsset has never filled.
QString ConnectionPage::assetOf(const QLabel *view)
{
    return view ? view->property(AssetProperty).toString() : QString();
}

// Sets the name and the picture together. A pixmap set on the label directly would leave assetOf
// reporting the old name.
void ConnectionPage::showAsset(QLabel *view, const QString &name, const QSize &size)
{
    view->setProperty(AssetProperty, name);
    view->setPixmap(Assets::image(name, size));
}

void ConnectionPage::buildViews()
{
    setStyleSheet(QStringLiteral(
        "#statusLabel{color:white;font-size:16px;}"
        "#addressLabel{color:white;font-size:13px;}"
        "#loadPercentLabel{color:white;font-size:30px;font-weight:bold;}"
        "#connectButton{background:transparent;border:none;font-size:16px;padding:0;}"
        "#lineButton{background:rgba(255,255,255,0.06);border:1px solid #333a4d;"
        "border-radius:6px;font-size:14px;}"
        "#lineButton:hover{background:rgba(255,255,255,0.12);}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 18, 16, 18);
    layout->setSpacing(0);

    // The radar: background, turning beam, centre picture and the counter in one place.
    auto *radar = new QWidget(this);
    radar->setFixedSize(RadarSide, RadarSide);
    auto *stack = new QGridLayout(radar);
    stack->setContentsMargins(0, 0, 0, 0);
    // The four views share grid cell 0, 0 and overlap. Siblings made later lie on top, so the
    // order of creation is the stacking order: background, beam, centre picture, counter.
    radarBackground = new QLabel(radar);
    radarBackground->setObjectName(QStringLiteral("radarBackground"));
    radarBackground->setFixedSize(RadarSide, RadarSide);
    showAsset(radarBackground, QStringLiteral("雷达背景"), QSize(RadarSide, RadarSide));
    radarView = new RadarView(radar);
    radarView->setObjectName(QStringLiteral("radarView"));
    radarView->setFixedSize(RadarSide, RadarSide);
    centerImage = new QLabel(radar);
    centerImage->setObjectName(QStringLiteral("centerImage"));
    centerImage->setFixedSize(CenterSide, CenterSide);
    loadPercentLabel = new QLabel(radar);
    loadPercentLabel->setObjectName(QStringLiteral("loadPercentLabel"));
    loadPercentLabel->setAlignment(Qt::AlignCenter);
    stack->addWidget(radarBackground, 0, 0, Qt::AlignCenter);
    stack->addWidget(radarView, 0, 0, Qt::AlignCenter);
    stack->addWidget(centerImage, 0, 0, Qt::AlignCenter);
    stack->addWidget(loadPercentLabel, 0, 0, Qt::AlignCenter);
    layout->addWidget(radar, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    // The status text and, once connected, the address line in its place.
    auto *status = new QWidget(this);
    // The fixed height keeps the button and everything below in place when a long address wraps or
    // the two labels change places.
    status->setFixedHeight(40);
    auto *statusStack = new QGridLayout(status);
    statusStack->setContentsMargins(0, 0, 0, 0);
    statusLabel = new QLabel(status);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    addressLabel = new QLabel(status);
    addressLabel->setObjectName(QStringLiteral("addressLabel"));
    addressLabel->setAlignment(Qt::AlignCenter);
    addressLabel->setWordWrap(true);
    addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusStack->addWidget(statusLabel, 0, 0);
    statusStack->addWidget(addressLabel, 0, 0);
    layout->addWidget(status);
    layout->addWidget(new TrafficBlockedNotice(m_connection, this));
    layout->addSpacing(16);

    // The one-click button in its frame, with the status picture beside its title.
    connectButtonFrame = new BorderWidget(this);
    connectButtonFrame->setObjectName(QStringLiteral("connectButtonFrame"));
    connectButtonFrame->setFixedSize(240, 46);
    // Half of the frame's height of 46, which makes both ends round.
    connectButtonFrame->setCornerRadius(23);
    auto *buttonRow = new QHBoxLayout(connectButtonFrame);
    buttonRow->setContentsMargins(18, 0, 18, 0);
    buttonRow->setSpacing(8);
    statusImage = new QLabel(connectButtonFrame);
    statusImage->setObjectName(QStringLiteral("statusImage"));
    statusImage->setFixedSize(22, 22);
    statusImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    connectButton = new QPushButton(connectButtonFrame);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setCursor(Qt::PointingHandCursor);
    // Two pixels less than the frame, which leaves one above and one below for the 1.0 border.
    connectButton->setFixedHeight(44);
    buttonRow->addStretch();
    buttonRow->addWidget(statusImage);
    buttonRow->addWidget(connectButton);
    buttonRow->addStretch();
    layout->addWidget(connectButtonFrame, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    lineButton = new QPushButton(this);
    lineButton->setObjectName(QStringLiteral("lineButton"));
    lineButton->setCursor(Qt::PointingHandCursor);
    lineButton->setFixedSize(240, 40);
    layout->addWidget(lineButton, 0, Qt::AlignHCenter);
    layout->addStretch();

    QObject::connect(connectButton, &QPushButton::clicked, this, &ConnectionPage::toggleConnection);
    QObject::connect(lineButton, &QPushButton::clicked, this, &ConnectionPage::toggleLinePicker);
}

void ConnectionPage::build()
{
    // Has to come first: the connections below use the views as receivers and write to them.
    buildViews();
    connectButtonFrame->setBorderColor(Qt::white);
    connectButtonFrame->setBorderWidth(1.0);
    ControlStyle::setTitleTextColor(connectButton, Qt::white);
    ControlStyle::setTitleTextColor(lineButton, Qt::white);

    ConnectionCycle *cycle = m_cycle;
    QObject::connect(cycle, &ConnectionCycle::displayChanged, this, &ConnectionPage::showDisplay);
    QObject::connect(cycle, &ConnectionCycle::progressChanged, loadPercentLabel,
                     [this](int percent) { loadPercentLabel->setText(progressText(percent)); });
    QObject::connect(cycle, &ConnectionCycle::chosenLineNameChanged, lineButton,
                     [this](const QString &line) { lineButton->setText(lineTitle(line)); });
    QObject::connect(cycle, &ConnectionCycle::publicAddressChanged, this,
                     [this](const QString &ip, const QString &province, const QString &city) {
                         addressLabel->setText(addressLine(ip, province, city));
                         AccessibleNames::announce(addressLabel, addressLabel->text());
                     });
    // The account check found the session expired: the user must log in again.
    QObject::connect(cycle, &ConnectionCycle::sessionExpired, this, [] {
        QSNotification::post(NotificationNames::ShowHubMsg, tr("登录已过期，请重新登录"));
    });
    // Queued, unlike the notice above: the return to the login runs from the event loop, after the
    // cycle's signal call has ended, so it cannot pull down the page or the connection in the
    // middle of that call. The notice is therefore posted first.
    QObject::connect(cycle, &ConnectionCycle::sessionExpired, this,
                     &Logout::returnAfterSessionExpired, Qt::QueuedConnection);
    QObject::connect(cycle, &ConnectionCycle::reconnectFailed, this, [](const QString &message) {
        QSNotification::post(NotificationNames::ShowHubMsg, message);
    });
    QObject::connect(cycle, &ConnectionCycle::phoneBindingSuggested, this,
                     [] { QSNotification::post(NotificationNames::JumpToBindPhone); });
    // Both policy signals redraw from the cycle's present state instead of writing the reconnect
    // text themselves, so showDisplay alone decides whether that text applies.
    QObject::connect(m_policy, &ReconnectPolicy::reconnectingChanged, this,
                     [this] { showDisplay(m_cycle->display()); });
    QObject::connect(m_policy, &ReconnectPolicy::attemptScheduled, this,
                     [this] { showDisplay(m_cycle->display()); });
    QObject::connect(cycle, &ConnectionCycle::remainingTimePromptDue, this,
                     [this](bool offerPhoneBinding) {
                         // The prompt's nested loop runs outside the cycle's timer call.
                         QTimer::singleShot(0, this, [this, offerPhoneBinding] {
                             // The page is the timer's context, so this call is dropped if the
                             // page is destroyed before the event loop gets to it.
                             promptWhenNoTimeLeft(offerPhoneBinding);
                         });
                     });

    // The connection may be up already (a page made after the connection started).
    showDisplay(cycle->display());
    // Filled in even when nothing is connected; the label is transparent then, and showConnected
    // makes it visible.
    addressLabel->setText(
        addressLine(cycle->currentIp(), cycle->currentProvince(), cycle->currentCity()));
    showChosenLineName();
    // Comes last, so that signals the cycle sends from here on find the views built, connected and
    // filled.
    cycle->getUrl();
}

void ConnectionPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    // Once the page is on the screen.
    QTimer::singleShot(0, this, [this] {
        // If the page was hidden again before the event loop ran, the flag stays unset and the
        // next showing tries again.
        if (!isVisible() || s_phoneBindingChecked)
            return;
        // Set before the timer starts, so another showing within that second does not start a
        // second check.
        s_phoneBindingChecked = true;
        // The cycle is the timer's context, not the page, so the check still runs if the page goes
        // away within the second.
        QTimer::singleShot(FirstAppearanceCheckMs, m_cycle, &ConnectionCycle::judgeCharge);
    });
}

void ConnectionPage::toggleConnection()
{
    m_connection->toggleConnection();
}

void ConnectionPage::toggleLinePicker()
{
    // The page does not hold the line picker; it only posts the request.
    NotificationCenter::defaultCenter().post(NotificationNames::IPShowRightMainView, {});
}

void ConnectionPage::showChosenLineName()
{
    lineButton->setText(lineTitle(m_cycle->chosenLineName()));
}

// Each of the three show methods sets the alphas, the status picture, the texts and the beam anew,
// so the page can go from any state to any other and the same state can be drawn again. They read
// their texts from the cycle, not from the argument, so display must be the cycle's present state.
void ConnectionPage::showDisplay(ConnectionCycle::Display display)
{
    switch (display) {
    case ConnectionCycle::Display::Idle:
        showDisconnected();
        break;
    case ConnectionCycle::Display::Connecting:
        showConnecting();
        break;
    case ConnectionCycle::Display::Connected:
        showConnected();
        break;
    }
    // Must follow the switch: showDisconnected writes the same status text and button title, and
    // would overwrite the reconnect wording. The rest of the idle look stays.
    if (display == ConnectionCycle::Display::Idle && m_policy->isReconnecting())
        showReconnecting();
}

QString ConnectionPage::statusText(ConnectionCycle::Display display)
{
    switch (display) {
    case ConnectionCycle::Display::Idle:
        return tr("暂未连接");
    case ConnectionCycle::Display::Connecting:
        return tr("连接中…");
    case ConnectionCycle::Display::Connected:
        return tr("连接成功");
    }
    // Reached only by a value that no case above names; the text is empty then.
    return {};
}

QString ConnectionPage::buttonTitle(ConnectionCycle::Display display)
{
    // Connecting keeps the title of the idle state; only an established connection offers to
    // disconnect.
    return display == ConnectionCycle::Display::Connected ? tr("断开连接") : tr("一键换IP");
}

QString ConnectionPage::lineTitle(const QString &chosenLine)
{
    // The cycle names the chosen line's city; without one the button asks for a line.
    return chosenLine.isEmpty() ? tr("线路选择") : chosenLine;
}

QString ConnectionPage::progressText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

QString ConnectionPage::addressLine(const QString &ip, const QString &province, const QString &city)
{
    // The three values are filled in by one arg call, in a single pass. With chained calls, a
    // value containing %2 or %3 would itself be taken for a placeholder.
    return tr("当前IP：%1，归属地：%2 %3").arg(ip, province, city);
}

void ConnectionPage::showReconnecting()
{
    QString text = tr("连接已断开，重新连接中…");
    // Waiting for the network goes first, because no countdown is of use then. Otherwise 5 seconds
    // left gives 连接已断开，5秒后重新连接, and 0 counts as false and keeps the general text above.
    if (m_policy->isWaitingForNetwork())
        text = tr("连接已断开，等待网络恢复后重新连接");
    else if (const int seconds = m_policy->secondsUntilAttempt())
        text = tr("连接已断开，%1秒后重新连接").arg(seconds);
    statusLabel->setText(text);
    // Replaces the idle title, so during the wait the button offers to disconnect rather than to
    // connect.
    connectButton->setText(tr("断开连接"));
}

void ConnectionPage::showConnecting()
{
    WidgetAlpha::set(centerImage, 0.0);
    disableConnectButton();
    WidgetAlpha::set(loadPercentLabel, 1.0);
    // Taken from the cycle at once; otherwise the counter would show the figure of the previous
    // run until the next progressChanged.
    loadPercentLabel->setText(progressText(m_cycle->progress()));
    WidgetAlpha::set(addressLabel, 0.0);
    WidgetAlpha::set(statusLabel, 1.0);
    statusLabel->setText(statusText(m_cycle->display()));
    showAsset(statusImage, QStringLiteral("换ip－换一换－连接中-1"), QSize(22, 22));
    connectButton->setText(buttonTitle(m_cycle->display()));
    startRadarAnimation();
}

void ConnectionPage::showConnected()
{
    WidgetAlpha::set(centerImage, 1.0);
    WidgetAlpha::set(loadPercentLabel, 0.0);
    showAsset(centerImage, QStringLiteral("加载成功"), QSize(CenterSide, CenterSide));
    enableConnectButton();
    // Kept up to date although the label is made transparent below, so no old text remains in it.
    statusLabel->setText(statusText(m_cycle->display()));
    showAsset(statusImage, QStringLiteral("换ip-断开"), QSize(22, 22));
    connectButton->setText(buttonTitle(m_cycle->display()));
    stopRadarAnimation();
    // The address line takes the place of the status text; its text follows the lookup.
    WidgetAlpha::set(addressLabel, 1.0);
    WidgetAlpha::set(statusLabel, 0.0);
}

void ConnectionPage::showDisconnected()
{
    WidgetAlpha::set(centerImage, 1.0);
    WidgetAlpha::set(loadPercentLabel, 0.0);
    showAsset(centerImage, QStringLiteral("加载logo"), QSize(CenterSide, CenterSide));
    enableConnectButton();
    statusLabel->setText(statusText(m_cycle->display()));
    showAsset(statusImage, QStringLiteral("换ip－换一换"), QSize(22, 22));
    connectButton->setText(buttonTitle(m_cycle->display()));
    stopRadarAnimation();
    WidgetAlpha::set(addressLabel, 0.0);
    WidgetAlpha::set(statusLabel, 1.0);
}

void ConnectionPage::startRadarAnimation()
{
    radarView->startRotation();
}

void ConnectionPage::stopRadarAnimation()
{
    // Also called when the beam is already still, as on the first drawing of an idle page and at
    // each redraw during a reconnect wait.
    radarView->stopRotation();
}

void ConnectionPage::enableConnectButton()
{
    // Restores the same white 1.0 border that build sets at the start; a change to one belongs in
    // the other as well.
    WidgetAlpha::set(connectButtonFrame, 1.0);
    connectButtonFrame->setBorderColor(Qt::white);
    connectButtonFrame->setBorderWidth(1.0);
}

void ConnectionPage::disableConnectButton()
{
    // Dims the frame with all it holds. A width of 0.0 or a transparent colour would each be
    // enough for BorderWidget to draw nothing; enableConnectButton sets both back.
    WidgetAlpha::set(connectButtonFrame, 0.7);
    connectButtonFrame->setBorderColor(Qt::transparent);
    connectButtonFrame->setBorderWidth(0.0);
}

void ConnectionPage::promptWhenNoTimeLeft(bool offerPhoneBinding)
{
    // One prompt at a time: a connect request while a prompt stands asks nothing more.
    if (ModalSession::isRunning())
        return;
    // Looked up at the moment of the prompt, not kept as a member, so the prompt gets the main
    // window that exists now.
    MainWindow *main = WindowManager::instance().mainWindow();
    QWidget *mainWindow = main;
    // The cast gives both branches the common type QWidget, which the conditional operator needs
    // for two unrelated dialog classes. Only the dialog that is chosen gets created, and it has no
    // parent. The call runs a nested event loop, so signals and timers still reach this page while
    // the prompt is open.
    PromptWindow::runModal(offerPhoneBinding ? static_cast<QWidget *>(new PhoneBindingOfferDialog)
                                             : new NoTimeLeftDialog,
                           mainWindow);
}
