/*
 * Lays out the main window as a fixed-width menu on the left and a right pane that can be hidden,
 * then changes that layout in answer to notifications. Other screens post a name to the
 * NotificationCenter, and the observers set up in viewDidLoad call the matching method here.
 * Showing or hiding the pane touches three things together: the widgets, the window size and the
 * flag saved in KRSaver, which the menu also reads to decide what a click does. Prompts run
 * modally over the main window.
 */
#include "UI/Shell/KRMainBackViewController.h"

#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "Storage/KRSaver.h"
#include "UI/Shell/KRMainLeftViewController.h"
#include "UI/Shell/KRMainRightViewController.h"
#include "UI/Shell/KRMainWindowController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPromptWindow.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QHBoxLayout>
#include <QJsonValue>

STORYBOARD_SCREEN("Main", KRMainBackViewController)

namespace {
// The service's last_time may come as text or as a number, so "0" and 0 both give 0. A missing or
// unreadable value also gives 0, which judgeShowAlert takes as no time left.
int lastTime()
{
    const QJsonValue v = LoginSession::share().loginInfo().value(QStringLiteral("last_time"));
    return v.isString() ? v.toString().toInt() : v.toInt();
}
} // namespace

KRMainBackViewController::KRMainBackViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRMainBackViewController"));
}

void KRMainBackViewController::viewDidLoad()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    leftBoxView = new ContentFrame(this);
    leftBoxView->setObjectName(QStringLiteral("leftBoxView"));
    // The menu is as wide as the whole window is without the pane, so it keeps its width when the
    // pane opens. At 951 wide, 347 go to the menu, 1 to the divider and 603 to the pane.
    leftBoxView->setFixedWidth(KRMainWindowController::hiddenRightSize().width());
    rightBoxView = new ContentFrame(this);
    rightBoxView->setObjectName(QStringLiteral("rightBoxView"));
    // A hairline between the menu and the right pane, shown with the pane.
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("paneDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setStyleSheet(QStringLiteral("#paneDivider{background:#272d3c;}"));
    layout->addWidget(leftBoxView);
    layout->addWidget(m_divider);
    layout->addWidget(rightBoxView, 1);

    KRPublicMethod &hub = KRPublicMethod::share();
    displayViewControllerWithVc(leftBoxView, hub.getMainLeftViewController());
    displayViewControllerWithVc(rightBoxView, hub.getMainRightViewController());
    // Restores visibility alone; KRMainWindowController::windowDidLoad picks the window size from
    // the same saved flag, so the two must agree.
    setRightVisible(KRSaver::share().isShowRight());

    auto &center = NotificationCenter::defaultCenter();
    using namespace KRNotificationNames;
    center.addObserver(this, HideRightMainView,
                       [this](const QVariantMap &) { hideRightMainViewController(); });
    center.addObserver(this, ShowRightMainView,
                       [this](const QVariantMap &) { showRightMainViewController(); });
    center.addObserver(this, ShowHubMsg, [this](const QVariantMap &info) {
        const QVariant text = info.value(QStringLiteral("info"));
        // Only a text is shown; anything else carries no message.
        if (text.typeId() == QMetaType::QString)
            showHubMsg(text.toString());
    });
    center.addObserver(this, JumpToBindPhone, [this](const QVariantMap &) { jumpToBindPhone(); });
    center.addObserver(this, ShowRightSettingView,
                       [this](const QVariantMap &) { showRightSettingViewController(); });
    center.addObserver(this, IPShowRightMainView,
                       [this](const QVariantMap &) { showIPRightMainViewController(); });
    center.addObserver(this, JudgeShowAlert, [this](const QVariantMap &) { judgeShowAlert(); });
}

void KRMainBackViewController::displayViewControllerWithVc(ContentFrame *box, ViewController *vc)
{
    if (box)
        box->displayViewController(vc);
}

// Asks for the pane's own hidden flag, not isVisible(), which would also be false while the window
// itself is not on screen.
bool KRMainBackViewController::isRightPaneVisible() const
{
    return rightBoxView && !rightBoxView->isHidden();
}

// The second argument is true for the full right-pane size alone; the menu-only and settings sizes
// pass false. Outside a FramelessWindow the cast gives null and nothing is resized.
void KRMainBackViewController::setWindowContentSize(const QSize &size)
{
    if (auto *window = qobject_cast<FramelessWindow *>(this->window()))
        window->setContentSize(size, size == KRMainWindowController::shownRightSize());
}

void KRMainBackViewController::setRightVisible(bool visible)
{
    if (rightBoxView)
        rightBoxView->setVisible(visible);
    if (m_divider)
        m_divider->setVisible(visible);
}

void KRMainBackViewController::showRightMainViewController()
{
    setRightVisible(true);
    setWindowContentSize(KRMainWindowController::shownRightSize());
    KRSaver::share().setIsShowRight(true);
}

void KRMainBackViewController::hideRightMainViewController()
{
    setRightVisible(false);
    setWindowContentSize(KRMainWindowController::hiddenRightSize());
    KRSaver::share().setIsShowRight(false);
}

// Toggles on the saved flag, not on what is on screen, and both branches write the flag back, so
// the next call goes the other way.
void KRMainBackViewController::showIPRightMainViewController()
{
    if (KRSaver::share().isShowRight())
        hideRightMainViewController();
    else
        showRightMainViewController();
}

// Leaves the saved flag alone: the settings are a narrower form of the right pane, not a new shown
// or hidden state.
void KRMainBackViewController::showRightSettingViewController()
{
    setRightVisible(true);
    setWindowContentSize(KRMainWindowController::settingSize());
}

void KRMainBackViewController::showHubMsg(const QString &text)
{
    Toast::showText(this, text);
}

void KRMainBackViewController::jumpToBindPhone()
{
    KRMainWindowController *main = KRPublicMethod::share().mainWindow();
    if (!main)
        return;
    KRPromptWindow::runModal(QStringLiteral("KRChoseBindPhoneViewController"), main->window());
}

// Prompts only at a remaining time of 0. With "0" and no stored phone the user gets the bind-phone
// offer, with a phone the no-time prompt; with "3600" nothing opens.
void KRMainBackViewController::judgeShowAlert()
{
    KRMainWindowController *main = KRPublicMethod::share().mainWindow();
    if (!main || lastTime() != 0)
        return;
    const QString content = KRSaver::share().getPhone().isEmpty()
                                ? QStringLiteral("KRChoseBindPhoneViewController")
                                : QStringLiteral("KRNoLeftTimeVC");
    KRPromptWindow::runModal(content, main->window());
}

void KRMainBackViewController::confirmLogout()
{
    KRMainWindowController *main = KRPublicMethod::share().mainWindow();
    KRPromptWindow::runModal(QStringLiteral("KRQuitViewController"),
                             main ? static_cast<QWidget *>(main->window()) : window());
}
