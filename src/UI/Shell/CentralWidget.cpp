/*
 * Lays out the main menu beside the pane stack and turns notifications into layout changes, toasts
 * and modal prompts. The window hub supplies both content views, and build registers one observer
 * for each notification handled here. Showing or hiding the panes changes their visibility first
 * and then resizes the surrounding window, while a flag remembers whether the main panes are up,
 * so that the toggle knows which way to go. The prompts run modally over the main window.
 */
#include "UI/Shell/CentralWidget.h"

#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "Storage/Settings.h"
#include "UI/Account/PhoneBindingOfferDialog.h"
#include "UI/Connection/NoTimeLeftDialog.h"
#include "UI/Shell/LogoutDialog.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Toast.h"

#include <QHBoxLayout>
#include <QJsonValue>

namespace {
int lastTime()
{
    // The value may arrive as a string or as a number, and both "12" and 12 give 12. A missing
    // field or text that is no number gives 0, which promptWhenNoTimeLeft takes as no time left.
    const QJsonValue v = LoginSession::share().loginInfo().value(QStringLiteral("last_time"));
    return v.isString() ? v.toString().toInt() : v.toInt();
}
} // namespace

CentralWidget::CentralWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("CentralWidget"));
    build();
}

void CentralWidget::build()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuFrame = new ContentFrame(this);
    menuFrame->setObjectName(QStringLiteral("menuFrame"));
    // The menu keeps the width of the menu-only window, and the pane takes what remains through
    // its stretch factor. At 951 pixels that is 951 - 347 - 1 = 603 for the pane, and with the
    // settings 711 - 347 - 1 = 363.
    menuFrame->setFixedWidth(MainWindow::menuOnlySize().width());
    paneFrame = new ContentFrame(this);
    paneFrame->setObjectName(QStringLiteral("paneFrame"));
    // A hairline between the menu and the right pane, shown with the pane.
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("paneDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setStyleSheet(QStringLiteral("#paneDivider{background:#272d3c;}"));
    layout->addWidget(menuFrame);
    layout->addWidget(m_divider);
    layout->addWidget(paneFrame, 1);

    WindowManager &hub = WindowManager::instance();
    menuFrame->setContentView(hub.mainMenu());
    paneFrame->setContentView(hub.paneStack());

    auto &center = NotificationCenter::defaultCenter();
    using namespace NotificationNames;
    center.addObserver(this, HideRightMainView, [this](const QVariantMap &) { hidePanes(); });
    center.addObserver(this, ShowRightMainView, [this](const QVariantMap &) { showPanes(); });
    center.addObserver(this, ShowHubMsg, [this](const QVariantMap &info) {
        const QVariant text = info.value(QStringLiteral("info"));
        // Only a text is shown; anything else carries no message.
        if (text.typeId() == QMetaType::QString)
            showToast(text.toString());
    });
    center.addObserver(this, JumpToBindPhone, [this](const QVariantMap &) { offerPhoneBinding(); });
    center.addObserver(this, ShowRightSettingView,
                       [this](const QVariantMap &) { showPanesForSettings(); });
    center.addObserver(this, IPShowRightMainView, [this](const QVariantMap &) { togglePanes(); });
    center.addObserver(this, JudgeShowAlert,
                       [this](const QVariantMap &) { promptWhenNoTimeLeft(); });
}

bool CentralWidget::arePanesVisible() const
{
    // Asks for the pane's own hidden state, not isVisible(), which would also be false whenever
    // the whole window is hidden.
    return paneFrame && !paneFrame->isHidden();
}

void CentralWidget::setWindowContentSize(const QSize &size)
{
    // Inside any other kind of window nothing is resized and only the visibility of the panes
    // changes. The second argument is true just for the size with the main panes, not for the
    // menu-only or settings size.
    if (auto *window = qobject_cast<FramelessWindow *>(this->window()))
        window->setContentSize(size, size == MainWindow::withPanesSize());
}

void CentralWidget::setPanesVisible(bool visible)
{
    if (paneFrame)
        paneFrame->setVisible(visible);
    if (m_divider)
        m_divider->setVisible(visible);
}

void CentralWidget::showPanes()
{
    setPanesVisible(true);
    setWindowContentSize(MainWindow::withPanesSize());
    m_mainPanesShown = true;
}

void CentralWidget::hidePanes()
{
    // The pane leaves the layout before the window narrows, so the smaller width goes to the menu
    // alone.
    setPanesVisible(false);
    setWindowContentSize(MainWindow::menuOnlySize());
    m_mainPanesShown = false;
}

void CentralWidget::togglePanes()
{
    // Goes by the flag and not by arePanesVisible(), because the settings also make the pane
    // visible. With the settings opened from the menu-only state, the toggle widens the window to
    // the main panes instead of hiding them.
    if (m_mainPanesShown)
        hidePanes();
    else
        showPanes();
}

void CentralWidget::showPanesForSettings()
{
    // m_mainPanesShown is deliberately not touched here; it keeps the value that showPanes or
    // hidePanes last gave it.
    setPanesVisible(true);
    setWindowContentSize(MainWindow::withSettingsSize());
}

void CentralWidget::showToast(const QString &text)
{
    Toast::showText(this, text);
}

void CentralWidget::offerPhoneBinding()
{
    MainWindow *main = WindowManager::instance().mainWindow();
    if (!main)
        return;
    PromptWindow::runModal(new PhoneBindingOfferDialog, main);
}

void CentralWidget::promptWhenNoTimeLeft()
{
    MainWindow *main = WindowManager::instance().mainWindow();
    // Exactly 0 prompts; any other value, a negative one included, does not.
    if (!main || lastTime() != 0)
        return;
    // An account without a stored phone number is offered the binding instead of the plain notice.
    // The cast gives both branches a common type, since pointers to two unrelated dialog classes
    // do not mix in a conditional expression.
    QWidget *content = Settings::text(Settings::Phone).isEmpty()
                           ? static_cast<QWidget *>(new PhoneBindingOfferDialog)
                           : new NoTimeLeftDialog;
    PromptWindow::runModal(content, main);
}

void CentralWidget::confirmLogout()
{
    MainWindow *main = WindowManager::instance().mainWindow();
    // Unlike the other two prompts, this one is asked even without a main window, over whatever
    // window holds this widget.
    PromptWindow::runModal(new LogoutDialog, main ? static_cast<QWidget *>(main) : window());
}
