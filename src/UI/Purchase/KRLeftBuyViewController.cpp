/*
 * Shows the first ShownPackages packages from the purchase service, one tab each, and announces
 * the chosen one to the rest of the buy section. The widgets are created in viewDidLoad, which has
 * to run before viewDidAppear, because the answer to the request started there writes straight
 * into them. Tabs and arrows change payType, counted from 1, and then take the same path as a
 * fresh answer: refreshView, showPackageType, showPackageDetail. That last step fills the card and
 * posts PackageInfoNoti. buyModelList keeps the last list received, so switching tabs needs no new
 * request.
 */
#include "UI/Purchase/KRLeftBuyViewController.h"

#include "Client/PurchaseClient.h"
#include "Network/PackageListReply.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "UI/Connection/WidgetAlpha.h"
#include "UI/Purchase/PriceText.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ServiceRetryBanner.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRLeftBuyViewController)

namespace {
// The style sheet spells this name out in its attribute selector, so both have to change together;
// otherwise the selected tab loses its picture and bold title.
const char kAssetProperty[] = "assetName";
// Serves as the property value of the selected tab, as the value the style selector matches and as
// the picture's file name under :/assets. One arg() call fills both %1 markers with it.
const QString kSelectedTab = QStringLiteral("套餐栏－选中");

QColor unselectedTitleColor()
{
    return QColor(134, 145, 163);
}
} // namespace

KRLeftBuyViewController::KRLeftBuyViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRLeftBuyViewController"));
}

// Keeps the text before the first bar: "30 days|extra" gives "30 days", and a text that starts
// with a bar gives an empty description. Without a bar indexOf returns -1 and the text passes
// unchanged.
QString KRLeftBuyViewController::descriptionOf(const QString &desc)
{
    const qsizetype bar = desc.indexOf(QLatin1Char('|'));
    return bar < 0 ? desc : desc.left(bar);
}

// The order carries meaning: index i stands for type i + 1 and for entry i of buyModelList. The
// buttons exist only once the tab loop in viewDidLoad has run.
QList<QPushButton *> KRLeftBuyViewController::tabs() const
{
    return {titleChosePlanMonthButton, titleChosePlanSeasonButton, titleChosePlanYearButton};
}

void KRLeftBuyViewController::viewDidLoad()
{
    // The selected tab's picture stands behind its title; the style follows the asset name.
    setStyleSheet(
        QStringLiteral(
            "#KRLeftBuyViewController{background:#1b2030;}"
            "#tabBar QPushButton{background:transparent;border:none;font-size:14px;"
            "min-height:36px;padding:0 4px;}"
            "#tabBar QPushButton[assetName=\"%1\"]{border-image:url(:/assets/%1.svg);"
            "font-weight:bold;}"
            "#planCard{background:#252b3b;border-radius:10px;}"
            "#planTitleLabel{font-size:18px;font-weight:bold;color:white;}"
            "#plandescLabel{font-size:13px;color:#a9b2c3;}"
            "#priceBigLabel{font-size:40px;color:#3b8cef;font-weight:bold;}"
            "#priceDescLabel{font-size:13px;color:#797e87;}"
            "#pageLeftButton,#pageRightButton{background:rgba(255,255,255,0.06);border:none;"
            "border-radius:14px;color:#c9d3e6;font-size:18px;padding:0;}"
            "#pageLeftButton:hover,#pageRightButton:hover{background:rgba(255,255,255,0.14);"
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
    // Each row holds the address of the member that receives the button, so one loop can create,
    // connect and store them. The placeholder titles stand until refreshView writes the names sent
    // by the service.
    const struct
    {
        QPushButton **button;
        const char *name;
        QString placeholder;
        void (KRLeftBuyViewController::*action)();
    } tabDefinitions[] = {
        {&titleChosePlanMonthButton, "titleChosePlanMonthButton", tr("月卡"),
         &KRLeftBuyViewController::monthPackage},
        {&titleChosePlanSeasonButton, "titleChosePlanSeasonButton", tr("季卡"),
         &KRLeftBuyViewController::seasonPackage},
        {&titleChosePlanYearButton, "titleChosePlanYearButton", tr("年卡"),
         &KRLeftBuyViewController::yearPackage},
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
    // A plain QWidget paints its style sheet background only with this attribute; without it the
    // card's colour and rounded corners would be missing.
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 18, 18, 18);
    cardLayout->setSpacing(8);
    planTitleLabel = new QLabel(tr("套餐"), card);
    planTitleLabel->setObjectName(QStringLiteral("planTitleLabel"));
    plandescLabel = new QLabel(tr("正在获取套餐信息…"), card);
    plandescLabel->setObjectName(QStringLiteral("plandescLabel"));
    plandescLabel->setWordWrap(true);
    cardLayout->addWidget(planTitleLabel);
    cardLayout->addWidget(plandescLabel);
    cardLayout->addStretch();

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(2);
    pageLeftButton = new QPushButton(QStringLiteral("‹"), card);
    pageLeftButton->setObjectName(QStringLiteral("pageLeftButton"));
    pageRightButton = new QPushButton(QStringLiteral("›"), card);
    pageRightButton->setObjectName(QStringLiteral("pageRightButton"));
    for (QPushButton *page : {pageLeftButton, pageRightButton}) {
        page->setFixedSize(28, 28);
        page->setCursor(Qt::PointingHandCursor);
    }
    pageLeftButton->setToolTip(tr("上一个套餐"));
    pageRightButton->setToolTip(tr("下一个套餐"));
    priceBigLabel = new QLabel(card);
    priceBigLabel->setObjectName(QStringLiteral("priceBigLabel"));
    priceRow->addWidget(pageLeftButton, 0, Qt::AlignVCenter);
    priceRow->addStretch();
    priceRow->addWidget(priceBigLabel, 0, Qt::AlignBottom);
    priceRow->addStretch();
    priceRow->addWidget(pageRightButton, 0, Qt::AlignVCenter);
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
    connect(buyNowButton, &QPushButton::clicked, this, &KRLeftBuyViewController::buyRightNow);
    connect(pageLeftButton, &QPushButton::clicked, this, &KRLeftBuyViewController::lastPackage);
    connect(pageRightButton, &QPushButton::clicked, this, &KRLeftBuyViewController::nextPackage);
    // Until the packages arrive there is nothing to page through.
    WidgetAlpha::set(pageLeftButton, 0);
    WidgetAlpha::set(pageRightButton, 0);
}

void KRLeftBuyViewController::viewDidAppear()
{
    getData();
}

// Handles three outcomes: a list is stored and shown, a message from the service appears as a
// toast, and a failed request goes to the banner together with a retry that calls this method
// again. Only the first outcome changes buyModelList.
void KRLeftBuyViewController::getData()
{
    // The answer can come after this controller is destroyed. QPointer then reads as null, so each
    // handler, and the retry given to the banner, tests it before touching a member.
    QPointer<KRLeftBuyViewController> self(this);
    PurchaseClient::shared().packages({[self](const PackageListReply &answer) {
                                           if (!self)
                                               return;
                                           // The key has to equal the one passed to showFailure
                                           // below, so that a success takes back the notice of an
                                           // earlier failure.
                                           self->serviceBanner->clear(QStringLiteral("packages"));
                                           self->buyModelList = answer.ret_data;
                                           self->refreshView();
                                       },
                                       [self](const QString &, const QString &msg) {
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
                                                           self->getData();
                                                   });
                                       }});
}

// Guards each at() call on the list. A list shorter than ShownPackages counts as no list at all;
// in a longer one the extra entries are not shown.
bool KRLeftBuyViewController::hasPackages() const
{
    return buyModelList && buyModelList->size() >= ShownPackages;
}

// Until enough packages are there this does nothing, so a tab clicked early is only remembered in
// payType and takes effect when the answer arrives.
void KRLeftBuyViewController::refreshView()
{
    if (!hasPackages())
        return;
    const QList<QPushButton *> buttons = tabs();
    for (int i = 0; i < ShownPackages; ++i)
        buttons.at(i)->setText(buyModelList->at(i).name.value_or(QString()));
    showPackageType();
}

void KRLeftBuyViewController::showPackageType()
{
    if (!hasPackages())
        return;
    const QList<QPushButton *> buttons = tabs();
    for (int i = 0; i < ShownPackages; ++i) {
        QPushButton *tab = buttons.at(i);
        tab->setProperty(kAssetProperty, i + 1 == payType ? kSelectedTab : QString());
        // Qt does not re-evaluate attribute selectors when a dynamic property changes, so the
        // style must be removed and applied again after setProperty.
        tab->style()->unpolish(tab);
        tab->style()->polish(tab);
    }
    WidgetAlpha::set(pageLeftButton, payType == 1 ? 0 : 1);
    WidgetAlpha::set(pageRightButton, payType == ShownPackages ? 0 : 1);
    switch (payType) {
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

void KRLeftBuyViewController::showMonthPackageDetail()
{
    showPackageDetail(1);
}

void KRLeftBuyViewController::showSeasonPackageDetail()
{
    showPackageDetail(2);
}

void KRLeftBuyViewController::showYearPackageDetail()
{
    showPackageDetail(3);
}

// Reads entry type - 1, so type 2 shows index 1, and ignores a type outside 1 to ShownPackages.
// Optional fields the service left out are treated as empty strings.
void KRLeftBuyViewController::showPackageDetail(int type)
{
    if (!hasPackages() || type < 1 || type > ShownPackages)
        return;
    const Package &package = buyModelList->at(type - 1);
    const QString name = package.name.value_or(QString());
    planTitleLabel->setText(name);
    plandescLabel->setText(descriptionOf(package.desc.value_or(QString())));
    priceBigLabel->setText(PriceText::ofText(package.show_price.value_or(QString())));
    priceDescLabel->setText(tr("原价：") +
                            PriceText::ofText(package.origin_price.value_or(QString())));
    const QList<QPushButton *> buttons = tabs();
    for (int i = 0; i < ShownPackages; ++i) {
        QPushButton *tab = buttons.at(i);
        if (i + 1 == type) {
            tab->setText(name);
            ControlStyle::setTitleTextColor(tab, Qt::white);
        } else {
            ControlStyle::setTitleTextColor(tab, unselectedTitleColor());
        }
    }
    // Posted on each display, also after a new fetch with the same tab, so listeners get current
    // data. The QVariant holds its own copy and does not depend on buyModelList staying unchanged.
    QSNotification::post(NotificationNames::PackageInfoNoti, QVariant::fromValue(package));
}

// payType has to be set first: refreshView takes the highlighted tab, the arrows and the details
// from it.
void KRLeftBuyViewController::selectTab(int type)
{
    payType = type;
    refreshView();
}

void KRLeftBuyViewController::monthPackage()
{
    selectTab(1);
}

void KRLeftBuyViewController::seasonPackage()
{
    selectTab(2);
}

void KRLeftBuyViewController::yearPackage()
{
    selectTab(3);
}

// On the first package 1 - 1 gives 0, so payType stays 1 and nothing is redrawn or announced. From
// 3 it moves to 2, just as a click on that tab would.
void KRLeftBuyViewController::lastPackage()
{
    if (payType - 1 < 1) {
        payType = 1;
        return;
    }
    selectTab(payType - 1);
}

void KRLeftBuyViewController::nextPackage()
{
    if (payType + 1 > ShownPackages) {
        payType = ShownPackages;
        return;
    }
    selectTab(payType + 1);
}

// The notification carries no package; the one to buy is the one showPackageDetail last announced
// with PackageInfoNoti.
void KRLeftBuyViewController::buyRightNow()
{
    NotificationCenter::defaultCenter().post(NotificationNames::ShowRightMainView);
}
