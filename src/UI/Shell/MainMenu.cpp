/*
 * Builds the menu column of the main window: brand strip, user row, a frame holding one of three
 * section pages, and the bar that picks among them. A click goes through clickButton(), usually to
 * selectSection(), which moves the highlight, swaps the page and posts a notification for the
 * right-hand side; a ChoseLeftView notification enters at selectSection() too. The index 0, 1 or 2
 * ties together the page list, the highlights and the selected entry. The user name and badge are
 * read from LoginSession when the menu is shown, and the more menu is built on first use.
 */
#include "UI/Shell/MainMenu.h"
#include "UI/Account/AccountOverviewPage.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Purchase/PackageCatalogPage.h"
#include "UI/Shell/DesktopApplication.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Platform/ServiceSettings.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/Logout.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/AlertSheet.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char kAssetProperty[] = "assetName";

// Records the asset name on the label as a property, so the picture shown can be read back by
// name. An empty name clears the picture without asking Assets.
void showAsset(QLabel *view, const QString &name, const QSize &size = QSize())
{
    view->setProperty(kAssetProperty, name);
    view->setPixmap(name.isEmpty() ? QPixmap() : Assets::image(name, size));
}

QString storedUserName()
{
    return LoginSession::share().accountName();
}
// The main panes are up (the central widget's state; before it exists, they will be).
bool panesVisible()
{
    const CentralWidget *central = WindowManager::instance().centralWidget();
    return !central || central->mainPanesShown();
}
} // namespace

MainMenu::MainMenu(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("MainMenu"));
    build();
}

int MainMenu::ownVersion()
{
    return ORVANEIP_BUILD_NUMBER;
}

QAbstractButton *MainMenu::sectionButton(const QString &title, const QString &icon, int tag)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("sectionButton%1").arg(tag));
    button->setProperty("tag", tag);
    button->setText(title);
    button->setIcon(Assets::icon(icon));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(96, 60);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QToolButton{background:transparent;border:none;color:#e8ecf4;font-size:12px;}"
        "QToolButton:hover{color:white;}"));
    connect(button, &QToolButton::clicked, this, [this, tag] { clickButton(tag); });
    return button;
}

void MainMenu::build()
{
    setStyleSheet(QStringLiteral("#MainMenu{background:#1b2030;}"
                                 "#menuHeader{background:transparent;}"
                                 "#sectionBar{background:#161a24;border-top:1px solid #272d3c;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Brand strip; the window's own controls sit in its right corner.
    auto *brand = new QWidget(this);
    brand->setFixedHeight(40);
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(16, 8, 80, 0);
    auto *logo = new QLabel(brand);
    logo->setPixmap(Assets::image(QStringLiteral("登录logo"), QSize(20, 20)));
    auto *title = new QLabel(QStringLiteral("OrvaneIP"), brand);
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:14px;color:white;"));
    brandRow->addWidget(logo);
    brandRow->addWidget(title);
    brandRow->addStretch();
    layout->addWidget(brand);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("menuHeader"));
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 4, 12, 8);
    row->setSpacing(10);
    auto *avatar = new QLabel(header);
    avatar->setPixmap(Assets::image(QStringLiteral("头像"), QSize(36, 36)));
    userNameLabel = new QLabel(header);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    userNameLabel->setStyleSheet(QStringLiteral("font-size:15px;color:white;"));
    vipBadge = new QLabel(header);
    vipBadge->setObjectName(QStringLiteral("vipBadge"));
    moreButton = new QToolButton(header);
    moreButton->setObjectName(QStringLiteral("moreButton"));
    moreButton->setToolTip(tr("更多"));
    moreButton->setIcon(Assets::icon(QStringLiteral("更多")));
    moreButton->setIconSize(QSize(22, 22));
    moreButton->setFixedSize(32, 32);
    moreButton->setCursor(Qt::PointingHandCursor);
    moreButton->setStyleSheet(
        QStringLiteral("QToolButton{background:transparent;border:none;border-radius:16px;}"
                       "QToolButton:hover{background:rgba(255,255,255,0.10);}"));
    connect(moreButton, &QToolButton::clicked, this, &MainMenu::showMoreMenu);
    row->addWidget(avatar);
    row->addWidget(userNameLabel);
    row->addWidget(vipBadge);
    row->addStretch();
    row->addWidget(moreButton);
    layout->addWidget(header);

    contentFrame = new ContentFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    // The only row with a stretch: of 593 pixels in height the strip takes 40, the header 52 and
    // the bar 72, which leaves 429 for the page.
    layout->addWidget(contentFrame, 1);

    // The section bar: each button with its highlight picture behind it.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sectionBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(72);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 6, 14, 6);
    barRow->setSpacing(0);
    struct Section
    {
        QLabel **highlight;
        const char *name;
        QString title;
        QString icon;
        int tag;
    };
    const Section barItems[] = {
        {&changeIpHighlight, "changeIpHighlight", tr("换IP"), QStringLiteral("更换ip"),
         ChangeIPTag},
        {&buyHighlight, "buyHighlight", tr("购买"), QStringLiteral("购买"), BuyTag},
        {&personalHighlight, "personalHighlight", tr("个人"), QStringLiteral("个人"), PersonalTag},
    };
    // A stretch before each cell and one after the last share the spare width: in a menu 350 wide,
    // 28 of margins and 288 of cells leave 34 for four gaps.
    for (const Section &s : barItems) {
        auto *cell = new QWidget(bar);
        cell->setFixedSize(96, 60);
        auto *stack = new QGridLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        *s.highlight = new QLabel(cell);
        (*s.highlight)->setObjectName(QLatin1String(s.name));
        (*s.highlight)->setAlignment(Qt::AlignCenter);
        stack->addWidget(*s.highlight, 0, 0);
        // Both widgets share grid cell (0, 0); the button joins the cell after the label, so it
        // lies on top and gets the clicks.
        stack->addWidget(sectionButton(s.title, s.icon, s.tag), 0, 0);
        barRow->addStretch();
        barRow->addWidget(cell);
    }
    barRow->addStretch();
    layout->addWidget(bar);

    // The order is fixed: positions 0, 1 and 2 must match highlightSection(), selectSection() and
    // the indexes chosen in clickButton().
    sections = {new ConnectionPage(WindowManager::instance().connection(), contentFrame),
                new PackageCatalogPage(contentFrame), new AccountOverviewPage(contentFrame)};
    for (QWidget *section : std::as_const(sections))
        section->hide();
    // Sets up section 0 directly and not through selectSection(), so building the menu posts no
    // ShowRightSplitView.
    highlightSection(0);
    showSection(sections.value(0));
    m_selectedIndex = 0;

    QSNotification::observe(this, NotificationNames::ChoseLeftView,
                            [this](const QVariant &info) { selectSectionFromInfo(info); });
    QSNotification::observe(this, NotificationNames::ISSuper,
                            [this](const QVariant &info) { showVipFromInfo(info); });
}

void MainMenu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    // Read again at each new showing, so the name and badge follow a login with another account.
    userNameLabel->setText(storedUserName());
    setBadge(LoginSession::share().isSuper() == QLatin1String("true"));
}

void MainMenu::setBadge(bool vip)
{
    showAsset(vipBadge, vip ? QStringLiteral("VIP") : QStringLiteral("VIP-none"));
}

void MainMenu::highlightSection(int index)
{
    // Clears all three first, so at most one highlight is lit. Any index other than 0 or 1 lights
    // the personal one.
    for (QLabel *highlight : {changeIpHighlight, buyHighlight, personalHighlight})
        showAsset(highlight, QString());
    if (index == 0)
        showAsset(changeIpHighlight, QStringLiteral("更换ip－选中"), QSize(96, 60));
    else if (index == 1)
        showAsset(buyHighlight, QStringLiteral("购买－选中"), QSize(96, 60));
    else
        showAsset(personalHighlight, QStringLiteral("个人－选中"), QSize(96, 60));
}

void MainMenu::selectSection(int index)
{
    highlightSection(index);
    // Anything but 0 and 1 counts as the personal section: 7 or -1 becomes 2, so sections.value()
    // stays within the list and the posted index is 0, 1 or 2.
    const int entry = (index == 0 || index == 1) ? index : 2;
    m_selectedIndex = entry;
    showSection(sections.value(entry));
    NotificationCenter::defaultCenter().post(NotificationNames::ShowRightSplitView,
                                             {{QStringLiteral("index"), QString::number(entry)}});
}

// The change-IP and purchase buttons select their section and, with the panes up, also ask for the
// main view on the right. Any other tag means personal, which has three cases: with the panes down
// it clears the settings flag and selects normally, with the panes up and no settings shown it
// selects normally, and with settings shown it changes the menu side and keeps the settings pane.
void MainMenu::clickButton(int tag)
{
    auto &center = NotificationCenter::defaultCenter();
    if (tag == ChangeIPTag || tag == BuyTag) {
        selectSection(tag == ChangeIPTag ? 0 : 1);
        if (panesVisible())
            center.post(NotificationNames::ShowRightMainView);
        return;
    }
    if (!panesVisible()) {
        m_settingsShown = false;
        selectSection(2);
    } else if (!m_settingsShown) {
        selectSection(2);
    } else {
        // The settings pane stays on the right.
        highlightSection(2);
        m_selectedIndex = 2;
        showSection(sections.value(2));
        // Posts index 3 in place of the 2 that selectSection() would send, then asks for the
        // settings pane; this is why the steps are spelled out here.
        center.post(NotificationNames::ShowRightSplitView,
                    {{QStringLiteral("index"), QStringLiteral("3")}});
        center.post(NotificationNames::ShowRightSettingView);
    }
}

void MainMenu::selectSectionFromInfo(const QVariant &info)
{
    bool ok = false;
    // Text such as "1" converts and selects purchase; an empty or non-numeric value is ignored,
    // while a number out of range ends up at the personal section.
    const int index = info.toInt(&ok);
    if (ok)
        selectSection(index);
}

void MainMenu::showVipFromInfo(const QVariant &info)
{
    // The notification carries "1" for a VIP, while showEvent() tests the session's value against
    // "true".
    setBadge(info.toString() == QLatin1String("1"));
}

void MainMenu::showSection(QWidget *section)
{
    contentFrame->setContentView(section);
}

QMenu *MainMenu::moreMenu()
{
    // Built once and kept as a child of this widget; later calls return the same menu, so the
    // connections are made only once.
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(QStringLiteral("Top"), this);
    m_menu->setObjectName(QStringLiteral("moreMenu"));
    struct Item
    {
        QString title;
        QString image;
        void (MainMenu::*action)();
    };
    const Item items[] = {
        {tr("访问主页"), QStringLiteral("更多－访问主页-"), &MainMenu::openHomePage},
        {tr("使用帮助"), QStringLiteral("更多－使用帮助"), &MainMenu::openHelp},
        {tr("检查更新"), QStringLiteral("更多－更新"), &MainMenu::checkUpdate},
        {tr("退出"), QStringLiteral("更多－退出-(1)"), &MainMenu::logOut},
    };
    // connect() copies the member pointer, so the table may go out of scope. The image name
    // doubles as the object name; the quit entry below reuses the log-out picture and so gets a
    // name of its own.
    for (const Item &item : items) {
        QAction *action = m_menu->addAction(Assets::icon(item.image), item.title);
        action->setObjectName(item.image);
        connect(action, &QAction::triggered, this, item.action);
    }
    // Ends the program, leaving a running tunnel up; the tray's quit does the same.
    QAction *quit =
        m_menu->addAction(Assets::icon(QStringLiteral("更多－退出-(1)")), tr("退出程序"));
    quit->setObjectName(QStringLiteral("quitApplication"));
    connect(quit, &QAction::triggered, this, [] { DesktopApplication::quit(); });
    return m_menu;
}

void MainMenu::showMoreMenu()
{
    QMenu *menu = moreMenu();
    // Lines up the right edges of menu and button with a gap of 4 below: for a menu 150 wide and
    // the 32 by 32 button, the local point is (-118, 36). sizeHint() is used because the menu has
    // no final size before it is first shown.
    menu->popup(moreButton->mapToGlobal(
        QPoint(moreButton->width() - menu->sizeHint().width(), moreButton->height() + 4)));
}

void MainMenu::openHomePage()
{
    // Without the service's announced web site, the configured one stands in.
    BrowserOpener::openUrl(ServiceAddressStore::helper().webDomainOrDefault());
}

void MainMenu::openHelp()
{
    BrowserOpener::openUrl(ServiceEndpoints::jumpUrl(QStringLiteral("help")));
}

void MainMenu::checkUpdate()
{
    bool ok = false;
    // No request is made here; the number comes from the login session. With own version 5, "6"
    // opens the alert, while "5", "1.2" and an empty text lead to the toast.
    const int netVersion = LoginSession::share().netVersion().toInt(&ok, 10);
    // A version that is not a number cannot be newer than ours.
    if (ok && ownVersion() < netVersion) {
        AlertSheet::show(QStringLiteral("OrvaneIP"), tr("发现新版本请前往官网更新"), this, [] {
            BrowserOpener::openUrl(ServiceSettings::current().updateWebAddress);
        });
        return;
    }
    Toast::showText(this, tr("当前已是最新版本"));
}

void MainMenu::logOut()
{
    // Logs out without a confirmation step. The callback runs at once if there is no session,
    // otherwise when the service has agreed; a refused call leaves everything as it is. The login
    // window is shown before the main window is hidden.
    Logout::clearSession([] {
        WindowManager &hub = WindowManager::instance();
        hub.showLoginWindow();
        AccountClient::shared().endLogin();
        if (MainWindow *main = hub.mainWindow())
            main->hide();
    });
}

// Does nothing while the menu sits in a window that is not a FramelessWindow; otherwise the
// content becomes 350 by 593.
void MainMenu::collapseToMenu()
{
    // The one menu stays: only the window narrows.
    if (auto *window = qobject_cast<FramelessWindow *>(this->window()))
        window->setContentSize(MainWindow::collapsedSize());
}
