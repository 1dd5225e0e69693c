/*
 * Shows the order for one package and starts its payment. A package arrives with the
 * PackageInfoNoti notification; takePackage fills the page and shows an amount worked out from the
 * list price, and fetchPrice then replaces it with the service's own sum. Confirming a coupon or
 * choosing a payment method asks for the price again. payForOrder sends the package, coupon code
 * and method to PurchaseClient, and pay then opens the browser for Alipay or the code window for
 * WeChat. Callbacks check that the page still exists, and price answers also that they belong to
 * the newest query.
 */
#include "UI/Purchase/CheckoutPage.h"

#include "Client/PurchaseClient.h"
#include "Network/CreatedOrderReply.h"
#include "Network/LoginSession.h"
#include "Network/PriceReply.h"
#include "Network/WeChatPayReply.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "UI/Connection/WidgetAlpha.h"
#include "UI/Purchase/PriceText.h"
#include "UI/Purchase/WeChatPayDialog.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PaneHeader.h"
#include "UI/Toolkit/ServiceErrorText.h"
#include "UI/Toolkit/Toast.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Widgets whose picture can change carry the name of the current one in this property, because a
// pixmap or icon does not tell which asset it came from. Set it together with the picture.
const char kAssetProperty[] = "assetName";
const QString kRadioOn = QStringLiteral("单选");
const QString kRadioOff = QStringLiteral("单选－未选中");
// The two values choosePayType stores in payType. They are compared as text, so use these
// constants rather than new literals.
const QString kAli = QStringLiteral("Ali");
const QString kWeChat = QStringLiteral("WeChat");
constexpr QSize kRadioSize(18, 18);
constexpr QSize kCardSize(220, 130);
} // namespace

CheckoutPage::CheckoutPage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("CheckoutPage"));
    build();
}

// Everything other than kAli counts as WeChat, an empty text included.
PurchaseClient::PayMethod CheckoutPage::methodOf(const QString &payType)
{
    return payType == kAli ? PurchaseClient::PayMethod::Alipay : PurchaseClient::PayMethod::WeChat;
}

// The amount shown until the service's price arrives. The text is trimmed before parsing; an empty
// or unreadable price gives an empty text, so the label shows nothing rather than a made-up zero.
QString CheckoutPage::provisionalAmount(const QString &showPrice, const QString &payType)
{
    bool ok = false;
    // The list price is read as the service writes it, a 32-bit float.
    const float price = showPrice.trimmed().toFloat(&ok);
    // Parsing accepts "inf" and "nan" as numbers, so a successful conversion alone does not mean
    // there is an amount to show.
    if (!ok || !std::isfinite(price))
        return QString();
    // Widening to double keeps the rounding of the float: a price of "0.1" goes on as about
    // 0.1000000015.
    return PriceText::ofAmount(PurchaseClient::amountDue(double(price), methodOf(payType)));
}

// The final amount, from the sum the service returned. Like the provisional one it leaves the
// effect of the payment method to PurchaseClient::amountDue, so neither place here holds a
// discount of its own.
QString CheckoutPage::serviceAmount(qint64 sumPrice, const QString &payType)
{
    return PriceText::ofAmount(double(PurchaseClient::amountDue(sumPrice, methodOf(payType))));
}

// Chooses the card picture by the package's sort: 1 and 2 get the month picture, while 3, any
// other value or a missing sort gets the year picture.
QString CheckoutPage::backgroundOf(const Package &package)
{
    const qint64 sort = package.sort ? package.sort->toInteger() : 0;
    // isInteger is asked as well, so a sort that is not a whole number never counts as 1 or 2,
    // whatever toInteger makes of it.
    const bool month = package.sort && package.sort->isInteger() && (sort == 1 || sort == 2);
    return month ? QStringLiteral("月bg") : QStringLiteral("年bg");
}

// Asked from the login session on each call. takePackage calls it again, so the label follows a
// change of account between two orders.
QString CheckoutPage::accountName()
{
    return LoginSession::share().accountName();
}

void CheckoutPage::build()
{
    // The rules find their widgets by object name and by the "role" property. Renaming a widget
    // below without changing its rule here drops the style with no error.
    setStyleSheet(QStringLiteral(
        "#CheckoutPage{background:#1d2230;}"
        "#orderConfirmButton{background:transparent;border:none;font-size:16px;"
        "font-weight:bold;text-align:left;padding:0;}"
        "#backButton{background:transparent;border:none;font-size:18px;color:#797e87;}"
        "#backButton:hover{color:white;}"
        "#packageNameLabel{font-size:20px;font-weight:bold;color:white;}"
        "#moneyLabel{font-size:30px;font-weight:bold;color:white;}"
        "#originLabel{font-size:12px;color:rgba(255,255,255,0.75);}"
        "#checkoutCard{background:#252b3b;border-radius:10px;}"
        "#accountLabel{font-size:14px;color:white;}"
        "QLabel[role=\"field\"]{font-size:14px;color:#a9b2c3;}"
        "#useCouponButton{background:transparent;border:none;color:#3b8cef;font-size:14px;"
        "padding:0;text-align:left;}"
        "#useCouponButton:hover{color:#6aa8f5;}"
        "#couponTextField{font-size:14px;}"
        "#couponConfirmButton,#cancelButton{padding:5px 12px;font-size:13px;}"
        "#aliButton,#wechatButton,#aliHint{background:transparent;border:none;"
        "font-size:14px;text-align:left;padding:0;}"
        "#aliButton,#wechatButton{color:white;}"
        "#aliDiscount{background:rgba(59,140,239,0.16);color:#6aa8f5;border-radius:4px;"
        "padding:1px 6px;font-size:12px;}"
        "#payBillLabel{font-size:26px;font-weight:bold;color:#3b8cef;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 48, 28, 28);
    layout->setSpacing(16);

    orderConfirmButton = new QPushButton(tr("确认订单"), this);
    orderConfirmButton->setObjectName(QStringLiteral("orderConfirmButton"));
    orderConfirmButton->setFlat(true);
    orderConfirmButton->setFocusPolicy(Qt::NoFocus);
    auto *backButton = PaneHeader::add(layout, orderConfirmButton, QStringLiteral("backButton"));

    // The package card: its picture with the name, the price and the list price over it.
    auto *cardRow = new QHBoxLayout;
    cardRow->setSpacing(18);
    auto *picture = new QWidget(this);
    picture->setFixedSize(kCardSize);
    auto *pictureStack = new QGridLayout(picture);
    pictureStack->setContentsMargins(0, 0, 0, 0);
    backgroundImage = new QLabel(picture);
    backgroundImage->setObjectName(QStringLiteral("backgroundImage"));
    backgroundImage->setFixedSize(kCardSize);
    // Shares grid cell 0,0 with the picture, so the two lie on top of each other. It is created
    // after backgroundImage and therefore drawn above it; swapping the creation order would cover
    // the texts.
    auto *overlay = new QWidget(picture);
    auto *overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->setContentsMargins(18, 14, 18, 14);
    overlayLayout->setSpacing(2);
    packageNameLabel = new QLabel(tr("请选择套餐"), overlay);
    packageNameLabel->setObjectName(QStringLiteral("packageNameLabel"));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(2);
    moneyLabel = new QLabel(overlay);
    moneyLabel->setObjectName(QStringLiteral("moneyLabel"));
    priceRow->addWidget(moneyLabel, 0, Qt::AlignBottom);
    priceRow->addStretch();
    originLabel = new QLabel(overlay);
    originLabel->setObjectName(QStringLiteral("originLabel"));
    overlayLayout->addWidget(packageNameLabel);
    overlayLayout->addStretch();
    overlayLayout->addLayout(priceRow);
    overlayLayout->addWidget(originLabel);
    pictureStack->addWidget(backgroundImage, 0, 0);
    pictureStack->addWidget(overlay, 0, 0);
    cardRow->addWidget(picture);

    auto *accountColumn = new QVBoxLayout;
    accountColumn->setSpacing(6);
    auto *accountTitle = new QLabel(tr("充值账号"), this);
    accountTitle->setProperty("role", QStringLiteral("field"));
    accountLabel = new QLabel(this);
    accountLabel->setObjectName(QStringLiteral("accountLabel"));
    accountLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *accountHint = new QLabel(tr("支付成功后时长自动到账"), this);
    accountHint->setProperty("role", QStringLiteral("muted"));
    accountHint->setWordWrap(true);
    accountColumn->addStretch();
    accountColumn->addWidget(accountTitle);
    accountColumn->addWidget(accountLabel);
    accountColumn->addSpacing(8);
    accountColumn->addWidget(accountHint);
    accountColumn->addStretch();
    cardRow->addLayout(accountColumn, 1);
    layout->addLayout(cardRow);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("checkoutCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 14, 18, 14);
    cardLayout->setSpacing(12);

    // The coupon: the use button and the entry share one place; one of them shows.
    auto *couponRow = new QHBoxLayout;
    auto *couponTitle = new QLabel(tr("优惠券"), card);
    couponTitle->setProperty("role", QStringLiteral("field"));
    couponTitle->setFixedWidth(72);
    auto *couponPlace = new QWidget(card);
    // A fixed height keeps the rows below from moving when the button and the entry trade places.
    couponPlace->setFixedHeight(34);
    auto *couponStack = new QGridLayout(couponPlace);
    couponStack->setContentsMargins(0, 0, 0, 0);
    useCouponButton = new QPushButton(tr("使用优惠券"), couponPlace);
    useCouponButton->setObjectName(QStringLiteral("useCouponButton"));
    useCouponButton->setCursor(Qt::PointingHandCursor);
    couponPanel = new QWidget(couponPlace);
    couponPanel->setObjectName(QStringLiteral("couponPanel"));
    auto *entryRow = new QHBoxLayout(couponPanel);
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->setSpacing(8);
    couponTextField = new QLineEdit(couponPanel);
    couponTextField->setObjectName(QStringLiteral("couponTextField"));
    couponTextField->setPlaceholderText(tr("请输入优惠码"));
    // The field cuts off longer input, pasted text included, at 64 characters.
    couponTextField->setMaxLength(64);
    couponConfirmButton = new QPushButton(tr("确定"), couponPanel);
    couponConfirmButton->setObjectName(QStringLiteral("couponConfirmButton"));
    couponConfirmButton->setProperty("role", QStringLiteral("primary"));
    cancelButton = new QPushButton(tr("取消"), couponPanel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    entryRow->addWidget(couponTextField, 1);
    entryRow->addWidget(couponConfirmButton);
    entryRow->addWidget(cancelButton);
    couponStack->addWidget(useCouponButton, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    couponStack->addWidget(couponPanel, 0, 0);
    couponRow->addWidget(couponTitle);
    couponRow->addWidget(couponPlace, 1);
    cardLayout->addLayout(couponRow);

    auto *line = new QWidget(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#333a4d;"));
    cardLayout->addWidget(line);

    // The payment methods, each a radio mark and its name.
    auto *methodRow = new QHBoxLayout;
    methodRow->setSpacing(8);
    auto *methodTitle = new QLabel(tr("支付方式"), card);
    methodTitle->setProperty("role", QStringLiteral("field"));
    methodTitle->setFixedWidth(72);
    aliHint = new QPushButton(card);
    aliHint->setObjectName(QStringLiteral("aliHint"));
    aliHint->setToolTip(tr("支付宝"));
    aliHint->setIconSize(kRadioSize);
    // Leaves two pixels on each side of the mark: 22 by 22 around 18 by 18. The WeChat mark uses
    // the same size, so both options line up.
    aliHint->setFixedSize(kRadioSize + QSize(4, 4));
    aliHint->setCursor(Qt::PointingHandCursor);
    aliButton = new QPushButton(tr("支付宝"), card);
    aliButton->setObjectName(QStringLiteral("aliButton"));
    aliButton->setCursor(Qt::PointingHandCursor);
    auto *aliDiscount = new QLabel(tr("立减1元"), card);
    aliDiscount->setObjectName(QStringLiteral("aliDiscount"));
    // A plain label, unlike the Alipay mark, so it has no clicked signal; its clicks are handled
    // in eventFilter.
    wechatTipLabel = new QLabel(card);
    wechatTipLabel->setObjectName(QStringLiteral("wechatTipLabel"));
    wechatTipLabel->setFixedSize(kRadioSize + QSize(4, 4));
    wechatTipLabel->setAlignment(Qt::AlignCenter);
    wechatButton = new QPushButton(tr("微信支付"), card);
    wechatButton->setObjectName(QStringLiteral("wechatButton"));
    wechatButton->setIcon(Assets::icon(QStringLiteral("微信")));
    wechatButton->setIconSize(QSize(18, 18));
    wechatButton->setCursor(Qt::PointingHandCursor);
    methodRow->addWidget(methodTitle);
    methodRow->addWidget(aliHint);
    methodRow->addWidget(aliButton);
    methodRow->addWidget(aliDiscount);
    methodRow->addSpacing(28);
    methodRow->addWidget(wechatTipLabel);
    methodRow->addWidget(wechatButton);
    methodRow->addStretch();
    cardLayout->addLayout(methodRow);
    layout->addWidget(card);
    layout->addStretch();

    auto *payRow = new QHBoxLayout;
    auto *billTitle = new QLabel(tr("应付金额"), this);
    billTitle->setProperty("role", QStringLiteral("field"));
    payBillLabel = new QLabel(this);
    payBillLabel->setObjectName(QStringLiteral("payBillLabel"));
    buyNowButton = new QPushButton(tr("立即支付"), this);
    buyNowButton->setObjectName(QStringLiteral("buyNowButton"));
    buyNowButton->setProperty("role", QStringLiteral("primary"));
    buyNowButton->setFixedSize(160, 42);
    buyNowButton->setCursor(Qt::PointingHandCursor);
    payRow->addWidget(billTitle, 0, Qt::AlignBottom);
    payRow->addSpacing(8);
    payRow->addWidget(payBillLabel, 0, Qt::AlignBottom);
    payRow->addStretch();
    payRow->addWidget(buyNowButton);
    layout->addLayout(payRow);
    layout->addWidget(buildPayAddressView());

    ControlStyle::setTitleTextColor(orderConfirmButton, Qt::white);
    ControlStyle::setTitleTextColor(buyNowButton, Qt::white);
    accountLabel->setText(accountName());
    // The state before the first package: month picture and Alipay marked. The marks are set
    // directly and payType is not assigned here, so its initial value in the class has to match
    // them. Calling choosePayType instead would do both.
    backgroundImage->setProperty(kAssetProperty, QStringLiteral("月bg"));
    backgroundImage->setPixmap(Assets::image(QStringLiteral("月bg"), kCardSize));
    aliHint->setProperty(kAssetProperty, kRadioOn);
    aliHint->setIcon(Assets::icon(kRadioOn));
    wechatTipLabel->setProperty(kAssetProperty, kRadioOff);
    wechatTipLabel->setPixmap(Assets::image(kRadioOff, kRadioSize));

    connect(backButton, &QPushButton::clicked, this, &CheckoutPage::closePane);
    connect(useCouponButton, &QPushButton::clicked, this, &CheckoutPage::useCoupon);
    connect(cancelButton, &QPushButton::clicked, this, &CheckoutPage::cancelCoupon);
    connect(couponConfirmButton, &QPushButton::clicked, this, &CheckoutPage::confirmCoupon);
    // Return in the coupon field does the same as the confirm button.
    connect(couponTextField, &QLineEdit::returnPressed, this, &CheckoutPage::confirmCoupon);
    connect(aliHint, &QPushButton::clicked, this, &CheckoutPage::chooseAlipay);
    connect(aliButton, &QPushButton::clicked, this, &CheckoutPage::chooseAlipay);
    connect(wechatButton, &QPushButton::clicked, this, &CheckoutPage::chooseWeChatPay);
    // The radio mark and the discount tag belong to their option: a click on them chooses it.
    for (QLabel *part : {wechatTipLabel, aliDiscount}) {
        part->setCursor(Qt::PointingHandCursor);
        part->installEventFilter(this);
    }
    connect(buyNowButton, &QPushButton::clicked, this, &CheckoutPage::payForOrder);
    // The subscription is tied to this object. Only the newest package matters: each notification
    // replaces the one before.
    QSNotification::observe(this, NotificationNames::PackageInfoNoti,
                            [this](const QVariant &info) { takePackage(info); });
    // Starts with the use button visible and the entry transparent; useCoupon and cancelCoupon
    // turn the two around together.
    WidgetAlpha::set(couponPanel, 0);
}

// Builds the fallback for paying by a copied address and returns it hidden, for build() to place
// at the bottom. pay() shows it, and payForOrder hides it again when a new purchase starts.
QWidget *CheckoutPage::buildPayAddressView()
{
    // Shown when the desktop has no browser to open the Alipay page with.
    m_payAddressView = new QWidget(this);
    m_payAddressView->setObjectName(QStringLiteral("payAddressView"));
    auto *column = new QVBoxLayout(m_payAddressView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *hint = new QLabel(tr("无法打开浏览器，请复制下面的地址，在浏览器中打开并完成支付："),
                            m_payAddressView);
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setWordWrap(true);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    payAddressField = new QLineEdit(m_payAddressView);
    payAddressField->setObjectName(QStringLiteral("payAddressField"));
    // Read-only still allows selecting, so the address can also be copied by hand.
    payAddressField->setReadOnly(true);
    copyAddressButton = new QPushButton(tr("复制地址"), m_payAddressView);
    copyAddressButton->setObjectName(QStringLiteral("copyAddressButton"));
    row->addWidget(payAddressField, 1);
    row->addWidget(copyAddressButton);
    column->addWidget(hint);
    column->addLayout(row);
    connect(copyAddressButton, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(payAddressField->text());
        Toast::showText(this, tr("已复制支付地址"));
    });
    m_payAddressView->hide();
    return m_payAddressView;
}

// Makes the two labels installed in build() behave like buttons. A left press makes the choice and
// the matching release is swallowed without choosing again; other events take the normal path.
bool CheckoutPage::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (press || event->type() == QEvent::MouseButtonRelease) {
        // Other mouse buttons are passed on to the label untouched.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (!press)
            watched == wechatTipLabel ? chooseWeChatPay() : chooseAlipay();
        // Taken here, so the press never reaches the window as the start of a move.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The package id as text, or nothing when no package has arrived yet or the package came without
// an id. Price queries and purchases start from it, so without an id neither is sent.
std::optional<QString> CheckoutPage::packageId() const
{
    if (!package || !package->id)
        return std::nullopt;
    return package->id->toText();
}

// Replaces the shown order with the package from the notification. The texts are filled at once
// from the package itself, and the price query follows, so the page is readable before the service
// answers.
void CheckoutPage::takePackage(const QVariant &info)
{
    // QVariant::value gives a default-constructed Package when the payload is something else,
    // which would wipe the current order; a foreign payload is therefore dropped first.
    if (info.metaType() != QMetaType::fromType<Package>())
        return;
    package = info.value<Package>();
    const QString background = backgroundOf(*package);
    backgroundImage->setProperty(kAssetProperty, background);
    backgroundImage->setPixmap(Assets::image(background, kCardSize));
    // Missing fields become empty texts here and below, so nothing of the previous package stays
    // on the card.
    packageNameLabel->setText(package->name.value_or(QString()));
    moneyLabel->setText(PriceText::ofText(package->show_price.value_or(QString())));
    // Stands until fetchPrice gets a sum. If the query fails or its answer has no sum, this amount
    // remains.
    payBillLabel->setText(provisionalAmount(package->show_price.value_or(QString()), payType));
    originLabel->setText(tr("原价：") +
                         PriceText::ofText(package->origin_price.value_or(QString())));
    accountLabel->setText(accountName());
    // A package without an id is still displayed, but it is neither priced nor bought.
    if (const std::optional<QString> id = packageId())
        fetchPrice(*id);
}

// Swaps the use button for the entry and puts the cursor there, so the code can be typed right
// away.
void CheckoutPage::useCoupon()
{
    WidgetAlpha::set(couponPanel, 1);
    WidgetAlpha::set(useCouponButton, 0);
    couponTextField->setFocus();
}

void CheckoutPage::cancelCoupon()
{
    // The code stays in the field and goes with the next price query and order.
    WidgetAlpha::set(couponPanel, 0);
    WidgetAlpha::set(useCouponButton, 1);
}

// The code is not judged here: it goes along with a new price query, and the amount or the message
// that comes back shows its effect. An empty field is sent as it is, which asks for the price with
// no code.
void CheckoutPage::confirmCoupon()
{
    if (const std::optional<QString> id = packageId())
        fetchPrice(*id);
}

void CheckoutPage::chooseAlipay()
{
    choosePayType(kAli);
}

void CheckoutPage::chooseWeChatPay()
{
    choosePayType(kWeChat);
}

// Marks the chosen method, stores it and asks for the price again. Without a package only the
// choice is kept, and it applies once one arrives. The old amount stays visible until the new
// answer is in.
void CheckoutPage::choosePayType(const QString &type)
{
    const bool ali = type == kAli;
    aliHint->setProperty(kAssetProperty, ali ? kRadioOn : kRadioOff);
    aliHint->setIcon(Assets::icon(ali ? kRadioOn : kRadioOff));
    wechatTipLabel->setProperty(kAssetProperty, ali ? kRadioOff : kRadioOn);
    wechatTipLabel->setPixmap(Assets::image(ali ? kRadioOff : kRadioOn, kRadioSize));
    // Has to be stored before fetchPrice, because the handler of the answer reads payType to work
    // out the amount.
    payType = type;
    if (const std::optional<QString> id = packageId())
        fetchPrice(*id);
}

// Asks the service for the sum of a package with the code now in the coupon field and writes the
// result into payBillLabel. Refusals and failed requests end in a toast and leave the amount
// alone.
void CheckoutPage::fetchPrice(const QString &pakId)
{
    // A late answer to an earlier query (another package, method or coupon) must not stand
    // for the current choice.
    const quint64 query = ++m_priceQuery;
    QPointer<CheckoutPage> self(this);
    // The page is tested first, since reading m_priceQuery through a cleared pointer would crash.
    auto current = [self, query] { return self && self->m_priceQuery == query; };
    PurchaseClient::shared().price(
        pakId, couponTextField->text(),
        {[self, current](const PriceReply &answer) {
             // An answer without data or without a sum changes nothing; the amount already shown
             // stays.
             if (!current() || !answer.ret_data || !answer.ret_data->sum_price)
                 return;
             // The payment method is not part of the query. It is applied here, to the sum the
             // service returned.
             self->payBillLabel->setText(
                 serviceAmount(answer.ret_data->sum_price->toInteger(), self->payType));
         },
         [self, current](const QString &, const QString &msg) {
             if (current())
                 Toast::showText(self, msg);
         },
         [self, current](const RequestError &error) {
             if (current())
                 Toast::showText(self, ServiceErrorText::of(error));
         }});
}

// Keeps the flag and the button in step: the flag is what payForOrder checks, the disabled button
// is what the user sees.
void CheckoutPage::setPaying(bool paying)
{
    m_paying = paying;
    buyNowButton->setEnabled(!paying);
}

// Starts a purchase with the package, coupon text and method as they stand at the press. The page
// is locked until one of the four handlers reports an outcome, so each of them has to go through
// stop.
void CheckoutPage::payForOrder()
{
    const std::optional<QString> id = packageId();
    // One purchase at a time: a second press while one is on its way would open a second page.
    if (!id || m_paying)
        return;
    // Locked before the purchase call: if a handler were to run within that call, locking
    // afterwards would leave the button disabled for good.
    setPaying(true);
    // An address left over from an earlier attempt belongs to another order and must not be taken
    // for this one.
    m_payAddressView->hide();
    QPointer<CheckoutPage> self(this);
    // The common end of every outcome: unlocks the page, shows the text unless it is empty, and
    // returns whether the page still exists, so the caller knows if it may go on using it.
    auto stop = [self](const QString &text) {
        if (!self)
            return false;
        self->setPaying(false);
        if (!text.isEmpty())
            Toast::showText(self, text);
        return true;
    };
    using Step = PurchaseClient::Step;
    PurchaseClient::shared().purchase(
        *id, couponTextField->text(), methodOf(payType),
        {[self, stop](const PurchaseClient::Payment &payment) {
             // The empty text means success, so no toast appears. The button is free again as soon
             // as the payment can be opened, not when it has been paid.
             if (stop(QString()))
                 self->pay(payment);
         },
         [stop](Step, const QString &, const QString &msg) { stop(msg); },
         [stop](Step, const RequestError &error) { stop(ServiceErrorText::of(error)); },
         [stop](Step step) {
             // This outcome brings only the step and no message, so the text is chosen here: one
             // for a failed payment code, one for every other step.
             stop(step == Step::PaymentCode ? tr("获取支付二维码失败，请稍后重试")
                                            : tr("下单失败，请稍后重试"));
         }});
}

// Opens the way to pay for an order that was created. For Alipay the address is a web page for the
// browser; for WeChat it is the content passed to the code window.
void CheckoutPage::pay(const PurchaseClient::Payment &payment)
{
    if (payment.method == PurchaseClient::PayMethod::Alipay) {
        // Only a failed opening brings up the address view; when the browser takes the address,
        // the page stays as it is.
        if (!BrowserOpener::openUrl(payment.address)) {
            payAddressField->setText(payment.address);
            m_payAddressView->show();
        }
        return;
    }
    // The window runs its own modal loop; it starts once this answer is handled.
    QPointer<CheckoutPage> self(this);
    // Copied because payment is a reference belonging to the caller, while the timer fires after
    // this method has returned.
    const QString code = payment.address;
    QTimer::singleShot(0, this, [self, code] {
        if (self)
            WeChatPayDialog::runModal(code, self->window());
    });
}

// The page does not hide itself but posts a notification for that. Its package, coupon text and
// payment method are left unchanged.
void CheckoutPage::closePane()
{
    NotificationCenter::defaultCenter().post(NotificationNames::HideRightMainView);
}
