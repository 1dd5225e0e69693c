/*
 * Lets the user browse the packages on sale and tells the checkout which one is selected. The
 * constructor builds the widgets, and each new showing of the page then requests the list, which
 * arrives later and is kept in packages. A new list and a change of selectedTab both go through
 * refreshView, which names the tabs, highlights one, sets the arrows and ends in
 * showPackageDetail, where the card is filled and PackageInfoNoti is posted. Tabs, arrows and list
 * positions all depend on one numbering, with type n at index n - 1.
 */
#include "UI/Purchase/PackageCatalogPage.h"

#include "Client/PurchaseClient.h"
#include "Network/PackageListReply.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "UI/Connection/WidgetAlpha.h"
#include "UI/Purchase/PriceText.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ServiceRetryBanner.h"
#include "UI/Toolkit/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Must match the attribute name written in the style sheet in build(), since the highlight of the
// selected tab hangs on that selector alone.
const char kAssetProperty[] = "assetName";
const QString kSelectedTab = QStringLiteral("套餐栏－选中");

QColor unselectedTitleColor()
{
    return QColor(134, 145, 163);
}
} // namespace

PackageCatalogPage::PackageCatalogPage(QWidget *parent) : QWidget(parent)
{
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // the #PackageCatalogPage rule take effect.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("PackageCatalogPage"));
    // Built here and not on first showing, so the labels, tabs and banner exist before showEvent
    // can start a request whose handlers write to them.
    build();
}

// The service's description can hold more than the card shows: for "Monthly|note|more" only
// "Monthly" is kept, because the first bar decides. A text without a bar is returned whole.
QString PackageCatalogPage::descriptionOf(const QString &desc)
{
    const qsizetype bar = desc.indexOf(QLatin1Char('|'));
    return bar < 0 ? desc : desc.left(bar);
}

// Callers pair index i with packages entry i and with selectedTab value i + 1, so a changed order
// would put names and highlights on the wrong tabs.
QList<QPushButton *> PackageCatalogPage::tabs() const
{
    return {monthTab, seasonTab, yearTab};
}

void PackageCatalogPage::build()
{
    // The selected tab's picture stands behind its title; the style follows the asset name.
    setStyleSheet(
        QStringLiteral("#PackageCatalogPage{background:#1b2030;}"
                       "#tabBar QPushButton{background:transparent;border:none;font-size:14px;"
                       "min-height:36px;padding:0 4px;}"
                       "#tabBar QPushButton[assetName=\"%1\"]{border-image:url(:/assets/%1.svg);"
                       "font-weight:bold;}"
                       "#planCard{background:#252b3b;border-radius:10px;}"
                       "#planTitleLabel{font-size:18px;font-weight:bold;color:white;}"
                       "#planDescLabel{font-size:13px;color:#a9b2c3;}"
                       "#priceBigLabel{font-size:40px;color:#3b8cef;font-weight:bold;}"
                       "#priceDescLabel{font-size:13px;color:#797e87;}"
                       "#previousPackageButton,#nextPackageButton{background:rgba(255,255,255,0.06)"
                       ";border:none;"
                       "border-radius:14px;color:#c9d3e6;font-size:18px;padding:0;}"
                       "#previousPackageButton:hover,#nextPackageButton:hover{background:rgba(255,"
                       "255,255,0.14);"
                       "color:white;}")
            .arg(kSelectedTab));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->setSpacing(12);

    auto *tabBar = new QWidget(this);
    tabBar->setObjectName(QStringLiteral("tabBar"));
    auto *tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(6);
    // Ties each button's member, object name, first title and click handler together in one row.
    // The loop writes through the stored address, which is why tabs() may be called further down
    // but not before it.
    const struct
    {
        QPushButton **button;
        const char *name;
        QString placeholder;
        void (PackageCatalogPage::*action)();
    } tabDefinitions[] = {
        {&monthTab, "monthTab", tr("月卡"), &PackageCatalogPage::monthPackage},
        {&seasonTab, "seasonTab", tr("季卡"), &PackageCatalogPage::seasonPackage},
        {&yearTab, "yearTab", tr("年卡"), &PackageCatalogPage::yearPackage},
    };
    for (const auto &tab : tabDefinitions) {
        auto *button = new QPushButton(tab.placeholder, tabBar);
        button->setObjectName(QLatin1String(tab.name));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(40);
        connect(button, &QPushButton::clicked, this, tab.action);
        tabRow->addWidget(button, 1);
        *tab.button = button;
    }
    layout->addWidget(tabBar);

    // The selected package: name, description, the price and the list price.
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("planCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 18, 18, 18);
    cardLayout->setSpacing(8);
    planTitleLabel = new QLabel(tr("套餐"), card);
    planTitleLabel->setObjectName(QStringLiteral("planTitleLabel"));
    planDescLabel = new QLabel(tr("正在获取套餐信息…"), card);
    planDescLabel->setObjectName(QStringLiteral("planDescLabel"));
    planDescLabel->setWordWrap(true);
    cardLayout->addWidget(planTitleLabel);
    cardLayout->addWidget(planDescLabel);
    cardLayout->addStretch();

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(2);
    previousPackageButton = new QPushButton(QStringLiteral("‹"), card);
    previousPackageButton->setObjectName(QStringLiteral("previousPackageButton"));
    nextPackageButton = new QPushButton(QStringLiteral("›"), card);
    nextPackageButton->setObjectName(QStringLiteral("nextPackageButton"));
    for (QPushButton *page : {previousPackageButton, nextPackageButton}) {
        page->setFixedSize(28, 28);
        page->setCursor(Qt::PointingHandCursor);
    }
    previousPackageButton->setToolTip(tr("上一个套餐"));
    nextPackageButton->setToolTip(tr("下一个套餐"));
    priceBigLabel = new QLabel(card);
    priceBigLabel->setObjectName(QStringLiteral("priceBigLabel"));
    priceRow->addWidget(previousPackageButton, 0, Qt::AlignVCenter);
    // With an equal stretch on the other side, this keeps the price midway between the arrows
    // whatever its width.
    priceRow->addStretch();
    priceRow->addWidget(priceBigLabel, 0, Qt::AlignBottom);
    priceRow->addStretch();
    priceRow->addWidget(nextPackageButton, 0, Qt::AlignVCenter);
    cardLayout->addLayout(priceRow);
    priceDescLabel = new QLabel(card);
    priceDescLabel->setObjectName(QStringLiteral("priceDescLabel"));
    priceDescLabel->setAlignment(Qt::AlignHCenter);
    cardLayout->addWidget(priceDescLabel);
    cardLayout->addStretch();
    layout->addWidget(card, 1);
    serviceBanner = new ServiceRetryBanner(this);
    layout->addWidget(serviceBanner);

    buyNowButton = new QPushButton(tr("立即购买"), this);
    buyNowButton->setObjectName(QStringLiteral("buyNowButton"));
    buyNowButton->setProperty("role", QStringLiteral("primary"));
    buyNowButton->setFixedHeight(40);
    buyNowButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(buyNowButton);

    for (QPushButton *tab : tabs())
        ControlStyle::setTitleTextColor(tab, Qt::white);
    ControlStyle::setTitleTextColor(buyNowButton, Qt::white);
    connect(buyNowButton, &QPushButton::clicked, this, &PackageCatalogPage::openCheckout);
    connect(previousPackageButton, &QPushButton::clicked, this,
            &PackageCatalogPage::previousPackage);
    connect(nextPackageButton, &QPushButton::clicked, this, &PackageCatalogPage::nextPackage);
    // Until the packages arrive there is nothing to page through.
    WidgetAlpha::set(previousPackageButton, 0);
    WidgetAlpha::set(nextPackageButton, 0);
}

// Fetches on each showing the program itself causes, so coming back to the page renews the list.
// Packages already on display stay until the answer arrives.
void PackageCatalogPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    fetchPackages();
}

// Starts the request and returns at once; the handlers run with the outcome. Only a list replaces
// packages. A failed request hands the banner a callback to this same method, so a retry goes
// through the full sequence again.
void PackageCatalogPage::fetchPackages()
{
    // The page may be destroyed while the request is under way. The handlers capture this QPointer
    // instead of a raw this, and it turns null in that case.
    QPointer<PackageCatalogPage> self(this);
    PurchaseClient::shared().packages({[self](const PackageListReply &answer) {
                                           if (!self)
                                               return;
                                           self->serviceBanner->clear(QStringLiteral("packages"));
                                           self->packages = answer.ret_data;
                                           self->refreshView();
                                       },
                                       [self](const QString &, const QString &msg) {
                                           // Shows the message and nothing more: the stored list,
                                           // the card and the banner stay as they were.
                                           if (self)
                                               Toast::showText(self, msg);
                                       },
                                       [self](const RequestError &error) {
                                           // The packages shown stay; without any, the banner says
                                           // why and keeps trying.
                                           if (self)
                                               self->serviceBanner->showFailure(
                                                   QStringLiteral("packages"), error, [self] {
                                                       if (self)
                                                           self->fetchPackages();
                                                   });
                                       }});
}

// Tests that a list is present before asking its size, then requires one entry for each tab, so
// loops up to ShownPackages stay within the list.
bool PackageCatalogPage::hasPackages() const
{
    return packages && packages->size() >= ShownPackages;
}

// Also reached by a tab click before the first answer. It returns early then, but selectedTab
// keeps the choice for the refreshView call that follows the answer.
void PackageCatalogPage::refreshView()
{
    if (!hasPackages())
        return;
    const QList<QPushButton *> buttons = tabs();
    for (int i = 0; i < ShownPackages; ++i)
        buttons.at(i)->setText(packages->at(i).name.value_or(QString()));
    showPackageType();
}

void PackageCatalogPage::showPackageType()
{
    if (!hasPackages())
        return;
    const QList<QPushButton *> buttons = tabs();
    for (int i = 0; i < ShownPackages; ++i) {
        QPushButton *tab = buttons.at(i);
        // With selectedTab 2 only index 1 receives the picture's name. The other tabs get an empty
        // string, which the selector does not match, so an earlier highlight goes away.
        tab->setProperty(kAssetProperty, i + 1 == selectedTab ? kSelectedTab : QString());
        // Changing a dynamic property does not restyle a widget in Qt. Removing and reapplying the
        // style makes the selector see the new value.
        tab->style()->unpolish(tab);
        tab->style()->polish(tab);
    }
    // There is no wrapping round, so the first package shows no back arrow and the last one no
    // forward arrow.
    WidgetAlpha::set(previousPackageButton, selectedTab == 1 ? 0 : 1);
    WidgetAlpha::set(nextPackageButton, selectedTab == ShownPackages ? 0 : 1);
    switch (selectedTab) {
    case 1:
        showMonthPackageDetail();
        break;
    case 2:
        showSeasonPackageDetail();
        break;
    default:
        showYearPackageDetail();
        break;
    }
}

void PackageCatalogPage::showMonthPackageDetail()
{
    showPackageDetail(1);
}

void PackageCatalogPage::showSeasonPackageDetail()
{
    showPackageDetail(2);
}

void PackageCatalogPage::showYearPackageDetail()
{
    showPackageDetail(3);
}

// The range check matters because type - 1 is used as an index: type 0 would ask for entry -1.
// Missing optional fields become empty strings before they are shown.
void PackageCatalogPage::showPackageDetail(int type)
{
    if (!hasPackages() || type < 1 || type > ShownPackages)
        return;
    const Package &package = packages->at(type - 1);
    const QString name = package.name.value_or(QString());
    planTitleLabel->setText(name);
    planDescLabel->setText(descriptionOf(package.desc.value_or(QString())));
    priceBigLabel->setText(PriceText::ofText(package.show_price.value_or(QString())));
    priceDescLabel->setText(tr("原价：") +
                            PriceText::ofText(package.origin_price.value_or(QString())));
    const QList<QPushButton *> buttons = tabs();
    // Goes over the whole row, because the tab selected before has to lose its white title as the
    // new one gains it.
    for (int i = 0; i < ShownPackages; ++i) {
        QPushButton *tab = buttons.at(i);
        if (i + 1 == type) {
            tab->setText(name);
            ControlStyle::setTitleTextColor(tab, Qt::white);
        } else {
            ControlStyle::setTitleTextColor(tab, unselectedTitleColor());
        }
    }
    // Comes after each redraw, so a listener hears of a new selection and also of fresh data for
    // the same one. The package travels as a copy inside the QVariant.
    QSNotification::post(NotificationNames::PackageInfoNoti, QVariant::fromValue(package));
}

// Stores the number before redrawing, since refreshView has no parameter and reads selectedTab.
void PackageCatalogPage::selectTab(int type)
{
    selectedTab = type;
    refreshView();
}

void PackageCatalogPage::monthPackage()
{
    selectTab(1);
}

void PackageCatalogPage::seasonPackage()
{
    selectTab(2);
}

void PackageCatalogPage::yearPackage()
{
    selectTab(3);
}

void PackageCatalogPage::previousPackage()
{
    if (selectedTab - 1 < 1) {
        selectedTab = 1;
        return;
    }
    selectTab(selectedTab - 1);
}

// At the last package the sum exceeds ShownPackages, so the method returns without a redraw or
// notification. From 1 it moves to 2 through selectTab, which does both.
void PackageCatalogPage::nextPackage()
{
    if (selectedTab + 1 > ShownPackages) {
        selectedTab = ShownPackages;
        return;
    }
    selectTab(selectedTab + 1);
}

// Sends no package along: the checkout works with the one last announced through PackageInfoNoti.
void PackageCatalogPage::openCheckout()
{
    NotificationCenter::defaultCenter().post(NotificationNames::ShowRightMainView);
}
