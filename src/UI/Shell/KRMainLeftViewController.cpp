/*
 * Builds the main menu column and turns its clicks into section changes. A click reaches
 * clickButton with the button's tag, which selects the highlight and the left section here and
 * posts ShowRightSplitView so that the right pane follows. The flags in KRSaver for the right pane
 * and the settings decide whether a resize notification is posted as well. Other screens can
 * select a section or change the VIP badge through the two observers set up at the end of
 * viewDidLoad. The "more" menu holds the web, update, log-out and quit actions.
 */
#include "UI/Shell/KRMainLeftViewController.h"
#include "UI/Shell/AppDelegate.h"

#include "Client/AccountClient.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/KRSaver.h"
#include "UI/Shell/KRLogout.h"
#include "UI/Shell/KRMainSplitViewController.h"
#include "UI/Shell/KRMainWindowController.h"
#include "UI/Shell/KRNotificationNames.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/AlertSheet.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRMainLeftViewController)

namespace {
// A pixmap does not know which asset it came from, so showAsset records the name on the label
// under this property. An empty name clears the picture.
const char kAssetProperty[] = "assetName";

void showAsset(QLabel *view, const QString &name, const QSize &size = QSize())
{
    view->setProperty(kAssetProperty, name);
    view->setPixmap(name.isEmpty() ? QPixmap() : Assets::image(name, size));
}

// WeChat and password logins keep their names under separate keys, so the kind of the login
// decides which one is read.
QString storedUserName()
{
    const KRSaver &saver = KRSaver::share();
    return saver.getFileStringWithKeyWord(saver.isWeChatLogin() ? QStringLiteral("wechatname")
                                                                : QStringLiteral("username"));
}
} // namespace

KRMainLeftViewController::KRMainLeftViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRMainLeftViewController"));
}

int KRMainLeftViewController::ownVersion()
{
    return ORVANEIP_BUILD_NUMBER;
}

// The tag is captured by value in the click handler, so one clickButton serves the three sections.
// It also ends the object name, as in "sectionButton101". The background must stay transparent, or
// the highlight picture behind the button would be covered.
QAbstractButton *KRMainLeftViewController::sectionButton(const QString &title, const QString &icon,
                                                         int tag)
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

void KRMainLeftViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRMainLeftViewController{background:#1b2030;}"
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
    isVPIImage = new QLabel(header);
    isVPIImage->setObjectName(QStringLiteral("isVPIImage"));
    showListButton = new QToolButton(header);
    showListButton->setObjectName(QStringLiteral("showListButton"));
    showListButton->setToolTip(tr("更多"));
    showListButton->setIcon(Assets::icon(QStringLiteral("更多")));
    showListButton->setIconSize(QSize(22, 22));
    showListButton->setFixedSize(32, 32);
    showListButton->setCursor(Qt::PointingHandCursor);
    showListButton->setStyleSheet(
        QStringLiteral("QToolButton{background:transparent;border:none;border-radius:16px;}"
                       "QToolButton:hover{background:rgba(255,255,255,0.10);}"));
    connect(showListButton, &QToolButton::clicked, this, &KRMainLeftViewController::showCheckList);
    row->addWidget(avatar);
    row->addWidget(userNameLabel);
    row->addWidget(isVPIImage);
    row->addStretch();
    row->addWidget(showListButton);
    layout->addWidget(header);

    customBox = new ContentFrame(this);
    customBox->setObjectName(QStringLiteral("customBox"));
    layout->addWidget(customBox, 1);

    // The section bar: each button with its highlight picture behind it.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sectionBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(72);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 6, 14, 6);
    barRow->setSpacing(0);
    // Each row holds the address of a label member, so the loop below can create the label and
    // store it in the member through the pointer, even though the row itself is const.
    struct Section
    {
        QLabel **highlight;
        const char *name;
        QString title;
        QString icon;
        int tag;
    };
    const Section sections[] = {
        {&leftButtonBackImg, "leftButtonBackImg", tr("换IP"), QStringLiteral("更换ip"),
         ChangeIPTag},
        {&middleButtonBackImg, "middleButtonBackImg", tr("购买"), QStringLiteral("购买"), BuyTag},
        {&rightButtonBackImg, "rightButtonBackImg", tr("个人"), QStringLiteral("个人"),
         PersonalTag},
    };
    for (const Section &s : sections) {
        auto *cell = new QWidget(bar);
        cell->setFixedSize(96, 60);
        auto *stack = new QGridLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        *s.highlight = new QLabel(cell);
        (*s.highlight)->setObjectName(QLatin1String(s.name));
        (*s.highlight)->setAlignment(Qt::AlignCenter);
        // Both widgets share grid cell 0,0. The button moves into the cell after the highlight was
        // created there, so it lies on top and receives the clicks; adding them the other way
        // round would put the picture over it.
        stack->addWidget(*s.highlight, 0, 0);
        stack->addWidget(sectionButton(s.title, s.icon, s.tag), 0, 0);
        // One stretch before each cell and one after the last give four equal gaps. In a 347 wide
        // menu the margins leave 319, the cells take 288, and the remaining 31 is shared out at
        // about 8 each.
        barRow->addStretch();
        barRow->addWidget(cell);
    }
    barRow->addStretch();
    layout->addWidget(bar);

    const Storyboard &board = Storyboard::named(QStringLiteral("Main"));
    // The order here is the section index: 0 for changing the IP, 1 for buying, 2 for the personal
    // page. The highlights and selectIndexButtonWithIndex rely on it, so a new section cannot
    // simply be put in between.
    for (const char *identifier : {"KRChangeIPLeftViewController", "KRLeftBuyViewController",
                                   "KRLeftHomePageViewController"}) {
        const QString id = QString::fromLatin1(identifier);
        ViewController *vc = board.instantiateAs<ViewController>(id);
        Q_ASSERT(vc); // every section is part of the program
        // The frame becomes the Qt parent and so owns the section; the list keeps QPointers, which
        // turn null if a section is destroyed. Hiding it keeps all three from showing at once.
        vc->setParent(customBox);
        vc->hide();
        viewControllers.append(vc);
    }
    // The first section is set by hand because selectIndexButtonWithIndex would also post
    // ShowRightSplitView; the right side starts at its own pane 0 without being told.
    showSelectButtonBackViewWithIndex(0);
    displayViewControllerWithVc(viewControllers.value(0));
    m_selectedIndex = 0;

    // Observing starts once the sections exist, so a ChoseLeftView that arrives finds a filled
    // list. The main window posts one with 0 right after setting its content.
    QSNotification::observe(this, KRNotificationNames::ChoseLeftView,
                            [this](const QVariant &info) { selectLeftView(info); });
    QSNotification::observe(this, KRNotificationNames::ISSuper,
                            [this](const QVariant &info) { getIsSuper(info); });
}

// Read again on each appearance, since another user may have logged in since the last one. The
// saved VIP state is the text "true", while the ISSuper notification handled by getIsSuper carries
// "1".
void KRMainLeftViewController::viewWillAppear()
{
    userNameLabel->setText(storedUserName());
    setBadge(KRSaver::share().isSuper() == QLatin1String("true"));
}

void KRMainLeftViewController::setBadge(bool vip)
{
    showAsset(isVPIImage, vip ? QStringLiteral("VIP") : QStringLiteral("VIP-none"));
}

// Clears the three highlights first, so just one remains lit. An index other than 0 or 1 lights
// the personal section, in line with selectIndexButtonWithIndex.
void KRMainLeftViewController::showSelectButtonBackViewWithIndex(int index)
{
    for (QLabel *highlight : {leftButtonBackImg, middleButtonBackImg, rightButtonBackImg})
        showAsset(highlight, QString());
    if (index == 0)
        showAsset(leftButtonBackImg, QStringLiteral("更换ip－选中"), QSize(96, 60));
    else if (index == 1)
        showAsset(middleButtonBackImg, QStringLiteral("购买－选中"), QSize(96, 60));
    else
        showAsset(rightButtonBackImg, QStringLiteral("个人－选中"), QSize(96, 60));
}

// Folds other indexes into the personal section: 3 becomes entry 2, so the list lookup stays in
// range and the right side is told "2". The index travels as text because the right pane's
// showRightVC parses it from a string.
void KRMainLeftViewController::selectIndexButtonWithIndex(int index)
{
    showSelectButtonBackViewWithIndex(index);
    const int entry = (index == 0 || index == 1) ? index : 2;
    m_selectedIndex = entry;
    displayViewControllerWithVc(viewControllers.value(entry));
    NotificationCenter::defaultCenter().post(KRNotificationNames::ShowRightSplitView,
                                             {{QStringLiteral("index"), QString::number(entry)}});
}

// The first two sections act alike. The personal one has three cases: with the right pane hidden
// the settings flag is reset and the section opens; with the pane shown and no settings open the
// section opens; with the settings open they are kept.
void KRMainLeftViewController::clickButton(int tag)
{
    KRSaver &saver = KRSaver::share();
    auto &center = NotificationCenter::defaultCenter();
    if (tag == ChangeIPTag || tag == BuyTag) {
        selectIndexButtonWithIndex(tag == ChangeIPTag ? 0 : 1);
        // The settings narrow the window to their own size, so leaving them for another section
        // must bring back the full right-pane size. With the pane hidden the post is skipped, as
        // it would open the pane.
        if (saver.isShowRight())
            center.post(KRNotificationNames::ShowRightMainView);
        return;
    }
    if (!saver.isShowRight()) {
        saver.setIsShowSetting(false);
        selectIndexButtonWithIndex(2);
    } else if (!saver.isShowSetting()) {
        selectIndexButtonWithIndex(2);
    } else {
        // The settings pane stays on the right.
        showSelectButtonBackViewWithIndex(2);
        m_selectedIndex = 2;
        displayViewControllerWithVc(viewControllers.value(2));
        // Index 3 is the settings pane in the right side's list. selectIndexButtonWithIndex cannot
        // be used here, because it would fold 3 into 2 and show the personal pane instead. The
        // second post sets the window to the settings size.
        center.post(KRNotificationNames::ShowRightSplitView,
                    {{QStringLiteral("index"), QStringLiteral("3")}});
        center.post(KRNotificationNames::ShowRightSettingView);
    }
}

// A value that does not convert to a number is ignored and the current section stays; falling
// through with 0 would jump to the first section.
void KRMainLeftViewController::selectLeftView(const QVariant &info)
{
    bool ok = false;
    const int index = info.toInt(&ok);
    if (ok)
        selectIndexButtonWithIndex(index);
}

void KRMainLeftViewController::getIsSuper(const QVariant &info)
{
    setBadge(info.toString() == QLatin1String("1"));
}

void KRMainLeftViewController::displayViewControllerWithVc(ViewController *vc)
{
    if (customBox)
        customBox->displayViewController(vc);
}

// Builds the menu on first use and returns the same one afterwards. Without the early return every
// opening would add another menu with its own connected actions. If the menu is destroyed, the
// QPointer turns null and the next call builds a new one.
QMenu *KRMainLeftViewController::showMenu()
{
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(QStringLiteral("Top"), this);
    m_menu->setObjectName(QStringLiteral("moreMenu"));
    // Pairs each entry with the member function it triggers, so adding an entry takes one row. The
    // image name also serves as the action's object name and should stay distinct among the
    // entries.
    struct Item
    {
        QString title;
        QString image;
        void (KRMainLeftViewController::*action)();
    };
    const Item items[] = {
        {tr("访问主页"), QStringLiteral("更多－访问主页-"), &KRMainLeftViewController::gotoMainWeb},
        {tr("使用帮助"), QStringLiteral("更多－使用帮助"), &KRMainLeftViewController::userHelp},
        {tr("检查更新"), QStringLiteral("更多－更新"), &KRMainLeftViewController::checkUpdate},
        {tr("退出"), QStringLiteral("更多－退出-(1)"), &KRMainLeftViewController::loginOut},
    };
    for (const Item &item : items) {
        QAction *action = m_menu->addAction(Assets::icon(item.image), item.title);
        action->setObjectName(item.image);
        connect(action, &QAction::triggered, this, item.action);
    }
    // Ends the program, leaving a running tunnel up; the tray's quit does the same.
    QAction *quit = m_menu->addAction(Assets::icon(QStringLiteral("更多－退出-(1)")),
                                      tr("退出程序"));
    quit->setObjectName(QStringLiteral("quitApplication"));
    connect(quit, &QAction::triggered, this, [] { AppDelegate::closeWindow(); });
    return m_menu;
}

void KRMainLeftViewController::showCheckList()
{
    QMenu *menu = showMenu();
    // Lines the menu's right edge up with the button's, 4 pixels below it. For a 32 by 32 button
    // and a menu 140 wide the offset is (-108, 36), so the menu opens leftwards over the column.
    menu->popup(showListButton->mapToGlobal(
        QPoint(showListButton->width() - menu->sizeHint().width(), showListButton->height() + 4)));
}

void KRMainLeftViewController::gotoMainWeb()
{
    // Without the service's announced web site, the configured one stands in.
    BrowserOpener::openUrl(ServiceAddressStore::helper().webDomainOrDefault());
}

void KRMainLeftViewController::userHelp()
{
    BrowserOpener::openUrl(ServiceEndpoints::jumpUrl(QStringLiteral("help")));
}

// Offers the update only when the service's number is greater: with build 12, "13" brings the
// alert, while "12" and "1.3" end in the up-to-date toast. The browser opens from the alert's
// callback, not at once.
void KRMainLeftViewController::checkUpdate()
{
    bool ok = false;
    const int netVersion = LoginSession::share().netVersion().toInt(&ok, 10);
    // A version that is not a number cannot be newer than ours.
    if (ok && ownVersion() < netVersion) {
        AlertSheet::show(QStringLiteral("OrvaneIP"), tr("发现新版本请前往官网更新"), this,
                         [] { BrowserOpener::openUrl(KRSaver::share().domainPerfix()); });
        return;
    }
    Toast::showText(this, tr("当前已是最新版本"));
}

// The steps run in the callback, so a refused call leaves the main window as it is. The login
// window is requested before the main one is ordered out. The callback captures nothing and so
// does not depend on this menu still existing.
void KRMainLeftViewController::loginOut()
{
    KRLogout::clearSession([] {
        KRPublicMethod &hub = KRPublicMethod::share();
        hub.showLoginWindow();
        AccountClient::shared().endLogin();
        if (KRMainWindowController *main = hub.mainWindow())
            main->orderOut();
    });
}

void KRMainLeftViewController::hideRightViewController()
{
    // The split keeps the one menu: a second menu would make a second set of sections,
    // each answering the notifications the first one answers.
    KRPublicMethod &hub = KRPublicMethod::share();
    if (KRMainSplitViewController *split = hub.splitViewController())
        split->setSplitViewItems({hub.getMainLeftViewController()});
    // Runs with or without a split view, so the window narrows in both cases; outside a
    // FramelessWindow the cast gives null and the size stays.
    if (auto *window = qobject_cast<FramelessWindow *>(this->window()))
        window->setContentSize(KRMainWindowController::collapsedSize());
}
