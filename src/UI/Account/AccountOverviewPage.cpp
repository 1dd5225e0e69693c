/*
 * Builds the account cards once, in the constructor, and refills them whenever the page is newly
 * shown. A showing takes the name and badge from the login session, then asks for the usage
 * summary and, however that ends, for the last order. The answers are kept in usage and
 * accountTime, and refreshView() turns them and the stored phone number into text. A change of
 * session blanks the page and raises m_sessionGeneration, by which late answers are recognised.
 * The navigation buttons post notifications for other parts of the window to act on.
 */
#include "UI/Account/AccountOverviewPage.h"

#include "Client/AccountClient.h"
#include "Network/LastOrderReply.h"
#include "Network/LoginSession.h"
#include "Network/UsageSummaryReply.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Storage/Settings.h"
#include "UI/Account/PhoneBindingDialog.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Dynamic properties that keep the colour and the image name last applied, as a pixmap does not
// tell which asset it came from.
const char kTextColor[] = "textColor";
const char kAssetProperty[] = "assetName";

// The role property is what the QLabel[role="caption"] selectors in buildViews() match; the card
// around the label decides which of the two caption colours it gets.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}

QWidget *separator(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("separator"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    return line;
}
} // namespace

AccountOverviewPage::AccountOverviewPage(QWidget *parent) : QWidget(parent)
{
    // A QWidget subclass paints its style sheet background only with this attribute. The object
    // name is what the sheet's first rule matches, so it is set before build() applies the sheet.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("AccountOverviewPage"));
    build();
}

QString AccountOverviewPage::greetingText(const QString &name)
{
    return tr("Hi，") + name;
}

// A missing summary and a summary without last_per look the same, a dash; a share of 0 is a real
// value and gives "0%".
QString AccountOverviewPage::percentText(const std::optional<UsageSummary> &detail)
{
    if (!detail || !detail->last_per)
        return missingValueText();
    return QString::number(*detail->last_per) + QLatin1Char('%');
}

QString AccountOverviewPage::remainingTimeText(const std::optional<JsonNumber> &lastTime)
{
    return lastTime ? lastTime->toText() : missingValueText();
}

// A unit of "天" gives "剩余时间（天）". Only a missing unit drops the parentheses; an empty one that was
// sent keeps them.
QString AccountOverviewPage::remainingTimeUnitText(const std::optional<QString> &unit)
{
    // The service's unit in full-width parentheses, as every Chinese caption writes them.
    if (!unit)
        return tr("剩余时间");
    return tr("剩余时间（") + *unit + tr("）");
}

// The end is compared as seconds since the epoch, and strictly: with nowSecs at 1000, an end of
// 1001 gives "1" and an end of 1000 gives "0". Taking the time as a parameter keeps the result
// independent of the clock.
std::optional<QString> AccountOverviewPage::superFlag(const std::optional<JsonNumber> &sVipTime,
                                                      qint64 nowSecs)
{
    if (!sVipTime)
        return std::nullopt;
    return sVipTime->toDouble() > double(nowSecs) ? QStringLiteral("1") : QStringLiteral("0");
}

// Replaces the label's whole own style sheet, which wins over the page's for the colour, while
// font and padding still come from the page's rules. White becomes "color:#ffffffff;", alpha
// first.
void AccountOverviewPage::setTextColor(QLabel *label, const QColor &color)
{
    label->setProperty(kTextColor, color);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
}

void AccountOverviewPage::build()
{
    // Has to come first: it creates the buttons, which are null until then.
    buildViews();
    for (QPushButton *button : {rechargeButton, bindPhoneButton, ordersButton, settingsButton})
        ControlStyle::setTitleTextColor(button, Qt::white);
    connect(rechargeButton, &QPushButton::clicked, this, &AccountOverviewPage::recharge);
    connect(ordersButton, &QPushButton::clicked, this, &AccountOverviewPage::showOrders);
    connect(bindPhoneButton, &QPushButton::clicked, this, &AccountOverviewPage::openPhoneBinding);
    connect(settingsButton, &QPushButton::clicked, this, &AccountOverviewPage::showSettings);
    connect(&LoginSession::share(), &LoginSession::sessionChanged, this,
            &AccountOverviewPage::forgetAccount);
    // refreshView() reads the phone from Settings, so the new number must be stored there before
    // this signal arrives; no request is sent for it.
    connect(&AccountClient::shared(), &AccountClient::phoneBound, this,
            &AccountOverviewPage::refreshView);
}

// One sheet on the page styles the children through their object names, so renaming a widget below
// without its selector loses its look.
void AccountOverviewPage::buildViews()
{
    setStyleSheet(QStringLiteral(
        "#AccountOverviewPage{background:#1b2030;}"
        "#summaryCard{border-radius:12px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
        "stop:0 #3b8cef,stop:1 #1f4f9c);}"
        "#accountCard{background:#252b3b;border-radius:10px;}"
        "#separator{background:#333a4d;}"
        "#nameLabel{font-size:17px;font-weight:bold;color:white;}"
        "#remainingTimeLabel,#remainingPercentLabel{font-size:28px;font-weight:bold;color:white;}"
        "#summaryCard QLabel[role=\"caption\"],#remainingTimeUnitLabel{font-size:12px;"
        "color:rgba(255,255,255,0.72);}"
        "#expiryLabel{font-size:13px;background:rgba(16,20,30,0.35);border-radius:9px;"
        "padding:1px 8px;}"
        "#accountCard QLabel[role=\"caption\"]{font-size:12px;color:#797e87;}"
        "#boundPhoneLabel,#lastOrderLabel{font-size:13px;}"
        "#usageBar{background:rgba(255,255,255,0.22);border:none;border-radius:3px;}"
        "#usageBar::chunk{background:white;border-radius:3px;}"
        "#bindPhoneButton,#ordersButton{background:#2f3647;border-radius:14px;"
        "padding:0 12px;font-size:12px;}"
        "#bindPhoneButton:hover,#ordersButton:hover{background:#3a4256;}"
        "#settingsButton{font-size:14px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->setSpacing(12);
    // The time card: greeting, what is left and until when.
    layout->addWidget(buildSummaryCard());
    // The account card: the bound phone and the last order, each with its button.
    layout->addWidget(buildAccountCard());
    // Takes the spare height, which keeps the two action buttons at the bottom edge.
    layout->addStretch();
    layout->addLayout(buildActions());
}

QWidget *AccountOverviewPage::buildSummaryCard()
{
    auto *summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("summaryCard"));
    summary->setAttribute(Qt::WA_StyledBackground);
    auto *card = new QVBoxLayout(summary);
    card->setContentsMargins(18, 14, 18, 16);
    card->setSpacing(8);
    auto *greeting = new QHBoxLayout;
    greeting->setSpacing(8);
    nameLabel = new QLabel(summary);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // A long WeChat name is cut at the card's edge rather than widening the menu.
    nameLabel->setMaximumWidth(230);
    vipBadge = new QLabel(summary);
    vipBadge->setObjectName(QStringLiteral("vipBadge"));
    greeting->addWidget(nameLabel);
    greeting->addWidget(vipBadge);
    greeting->addStretch();
    card->addLayout(greeting);

    card->addLayout(buildFigures(summary));

    m_usageBar = new QProgressBar(summary);
    m_usageBar->setObjectName(QStringLiteral("usageBar"));
    // The same bounds as the clamp in refreshView(); QProgressBar ignores a value outside its
    // range.
    m_usageBar->setRange(0, 100);
    m_usageBar->setValue(0);
    m_usageBar->setTextVisible(false);
    m_usageBar->setFixedHeight(6);
    card->addWidget(m_usageBar);

    auto *expiry = new QHBoxLayout;
    expiry->addWidget(caption(tr("到期时间"), summary));
    expiry->addStretch();
    expiryLabel = new QLabel(missingValueText(), summary);
    expiryLabel->setObjectName(QStringLiteral("expiryLabel"));
    expiry->addWidget(expiryLabel);
    card->addLayout(expiry);
    return summary;
}

// Figures lie in row 0 and their captions in row 1, so each caption stays under its figure
// whatever the widths; the right column is aligned to the card's far edge.
QGridLayout *AccountOverviewPage::buildFigures(QWidget *summary)
{
    auto *figures = new QGridLayout;
    figures->setHorizontalSpacing(12);
    figures->setVerticalSpacing(0);
    remainingTimeLabel = new QLabel(missingValueText(), summary);
    remainingTimeLabel->setObjectName(QStringLiteral("remainingTimeLabel"));
    remainingTimeUnitLabel = new QLabel(remainingTimeUnitText(std::nullopt), summary);
    remainingTimeUnitLabel->setObjectName(QStringLiteral("remainingTimeUnitLabel"));
    remainingPercentLabel = new QLabel(missingValueText(), summary);
    remainingPercentLabel->setObjectName(QStringLiteral("remainingPercentLabel"));
    remainingPercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *percentCaption = caption(tr("剩余比例"), summary);
    percentCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(remainingTimeLabel, 0, 0);
    figures->addWidget(remainingPercentLabel, 0, 1);
    figures->addWidget(remainingTimeUnitLabel, 1, 0);
    figures->addWidget(percentCaption, 1, 1);
    return figures;
}

QWidget *AccountOverviewPage::buildAccountCard()
{
    auto *account = new QWidget(this);
    account->setObjectName(QStringLiteral("accountCard"));
    account->setAttribute(Qt::WA_StyledBackground);
    auto *rows = new QVBoxLayout(account);
    rows->setContentsMargins(16, 12, 12, 12);
    rows->setSpacing(10);
    // The text column has stretch 1 and the button 0, so spare width goes to the text and both
    // buttons end at the same right edge. The widgets must already exist, as the lambda only
    // places them.
    auto addRow = [account, rows](const QString &title, QLabel *value, QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(caption(title, account));
        text->addWidget(value);
        row->addLayout(text, 1);
        row->addWidget(button, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    };
    boundPhoneLabel = new QLabel(missingValueText(), account);
    boundPhoneLabel->setObjectName(QStringLiteral("boundPhoneLabel"));
    bindPhoneButton = new QPushButton(tr("绑定手机"), account);
    bindPhoneButton->setObjectName(QStringLiteral("bindPhoneButton"));
    addRow(tr("绑定手机"), boundPhoneLabel, bindPhoneButton);
    rows->addWidget(separator(account));
    lastOrderLabel = new QLabel(missingValueText(), account);
    lastOrderLabel->setObjectName(QStringLiteral("lastOrderLabel"));
    // A long order text grows downwards instead of widening the page.
    lastOrderLabel->setWordWrap(true);
    ordersButton = new QPushButton(tr("购买记录"), account);
    ordersButton->setObjectName(QStringLiteral("ordersButton"));
    addRow(tr("最近订单"), lastOrderLabel, ordersButton);
    for (QPushButton *button : {bindPhoneButton, ordersButton}) {
        button->setFixedHeight(28);
        button->setCursor(Qt::PointingHandCursor);
    }
    return account;
}

QHBoxLayout *AccountOverviewPage::buildActions()
{
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    rechargeButton = new QPushButton(tr("购买时长"), this);
    rechargeButton->setObjectName(QStringLiteral("rechargeButton"));
    rechargeButton->setProperty("role", QStringLiteral("primary"));
    settingsButton = new QPushButton(tr("连接设置"), this);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    for (QPushButton *button : {rechargeButton, settingsButton}) {
        button->setFixedHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        // Equal stretch gives both buttons the same share of the width, whatever their titles.
        actions->addWidget(button, 1);
    }
    return actions;
}

// Raising the count first puts requests still under way out of date. The dash means "not known
// yet", unlike the notices refreshView() writes for no package or no phone. Nothing is asked for
// here, and the name and badge wait for the next showing.
void AccountOverviewPage::forgetAccount()
{
    ++m_sessionGeneration;
    usage.reset();
    accountTime.reset();
    for (QLabel *label :
         {remainingPercentLabel, remainingTimeLabel, expiryLabel, boundPhoneLabel, lastOrderLabel})
        label->setText(missingValueText());
    remainingTimeUnitLabel->setText(remainingTimeUnitText(std::nullopt));
    m_usageBar->setValue(0);
}

void AccountOverviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    nameLabel->setText(greetingText(LoginSession::share().accountName()));
    // The label's width is limited, so the tooltip gives the name in full.
    nameLabel->setToolTip(nameLabel->text());
    // The session keeps this flag as text; anything other than exactly "true" gets the plain
    // badge.
    const QString badge = LoginSession::share().isSuper() == QLatin1String("true")
                              ? QStringLiteral("VIP")
                              : QStringLiteral("VIP-none");
    vipBadge->setProperty(kAssetProperty, badge);
    vipBadge->setPixmap(Assets::image(badge));
    // The last order follows the usage summary, so its redraw shows the fresh percentage too.
    const QPointer<AccountOverviewPage> self(this);
    // The page may be gone when the answer arrives; self is then null and the chain ends here.
    fetchUsage([self] {
        if (self)
            self->fetchLastOrder();
    });
}

// Only stores the summary; the labels change at the next refreshView(), which a showing reaches
// through fetchLastOrder().
void AccountOverviewPage::fetchUsage(std::function<void()> done)
{
    const QPointer<AccountOverviewPage> self(this);
    const quint64 generation = m_sessionGeneration;
    // Failures stay silent: the labels keep what they showed.
    auto finished = [done](auto &&...) {
        if (done)
            done();
    };
    // One finished serves the three remaining handlers, because its variadic parameters take
    // whatever each is called with.
    AccountClient::shared().useDetail({[self, done, generation](const UsageSummaryReply &record) {
                                           // For example, a request sent at generation 4 and
                                           // answered after a new login made it 5 leaves usage
                                           // alone. An answer without ret_data keeps the earlier
                                           // summary too.
                                           if (self && self->m_sessionGeneration == generation &&
                                               record.ret_data)
                                               self->usage = record.ret_data;
                                           // Runs for a dropped answer as well. fetchLastOrder()
                                           // then takes the generation current at that moment, so
                                           // its own answer counts for the new session.
                                           if (done)
                                               done();
                                       },
                                       finished, finished, finished});
}

// Only the first handler does anything; when it is not called, the labels stay as they are and
// refreshed() is not emitted.
void AccountOverviewPage::fetchLastOrder()
{
    const QPointer<AccountOverviewPage> self(this);
    const quint64 generation = m_sessionGeneration;
    AccountClient::shared().lastOrder(
        {[self, generation](const LastOrderReply &record) {
             // Tested before any member is touched: self is null once the page is destroyed.
             if (!self || self->m_sessionGeneration != generation)
                 return;
             if (record.ret_data) {
                 const LastOrderSummary &detail = *record.ret_data;
                 // An empty info means there is no order and shows "暂无记录"; a missing one leaves
                 // the label's text as it was.
                 if (detail.info)
                     self->lastOrderLabel->setText(
                         detail.info->isEmpty() ? QStringLiteral("暂无记录") : *detail.info);
                 // Without user in the answer, the time from the earlier answer stays in use.
                 if (detail.user)
                     self->accountTime = detail.user;
             }
             // Runs even when the answer carried no data, so the usage fetched just before still
             // reaches the labels.
             self->refreshView();
         },
         {},
         {}});
}

void AccountOverviewPage::refreshView()
{
    // Before the first answer a default AccountTime stands in, so the fields below can be read
    // without testing accountTime each time.
    const AccountTime user = accountTime.value_or(AccountTime());

    remainingPercentLabel->setText(percentText(usage));
    const bool hasShare = usage && usage->last_per;
    // Clamped as a 64-bit value before the cast, so a large number cannot wrap in int. A share of
    // 130 fills the bar at 100 while the label reads "130%"; a missing share empties the bar
    // beside a dash.
    m_usageBar->setValue(hasShare ? int(std::clamp<qint64>(*usage->last_per, 0, 100)) : 0);
    remainingTimeLabel->setText(remainingTimeText(user.last_time));
    remainingTimeUnitLabel->setText(remainingTimeUnitText(user.last_time_type));

    // The expiry date counts only for a paying account; if it was not sent, a dash is shown in
    // white. Both branches set the colour, as the label keeps the one from the last refresh.
    if (LoginSession::share().isPay() == QLatin1String("true")) {
        expiryLabel->setText(user.expire_time_format.value_or(missingValueText()));
        setTextColor(expiryLabel, Qt::white);
    } else {
        expiryLabel->setText(tr("尚未购买套餐"));
        setTextColor(expiryLabel, warningColor);
    }

    // The phone comes from the stored settings, not from either answer, so it can be shown even
    // when accountTime is empty.
    const QString phone = Settings::text(Settings::Phone);
    if (phone.isEmpty()) {
        bindPhoneButton->setText(tr("绑定手机"));
        boundPhoneLabel->setText(tr("暂未绑定"));
        setTextColor(boundPhoneLabel, warningColor);
    } else {
        bindPhoneButton->setText(tr("更换绑定"));
        boundPhoneLabel->setText(phone);
        setTextColor(boundPhoneLabel, Qt::white);
    }
    ControlStyle::setTitleTextColor(bindPhoneButton, Qt::white);

    // Without a period in the answer the menu keeps the badge the login gave it.
    if (const std::optional<QString> flag =
            superFlag(user.s_vip_time, QDateTime::currentSecsSinceEpoch()))
        QSNotification::post(NotificationNames::ISSuper, *flag);
    // Emitted last, so a listener finds all labels already filled.
    Q_EMIT refreshed();
}

void AccountOverviewPage::recharge()
{
    QSNotification::post(NotificationNames::ChoseLeftView, 1);
}

// The two notices and the menu call belong together: view, index and the menu's settings state
// must agree. showSettings() is the counterpart with the other view, index "3" and true. The index
// travels as text, not as a number.
void AccountOverviewPage::showOrders()
{
    auto &center = NotificationCenter::defaultCenter();
    center.post(NotificationNames::ShowRightMainView);
    center.post(NotificationNames::ShowRightSplitView,
                {{QStringLiteral("index"), QStringLiteral("2")}});
    WindowManager::instance().mainMenu()->setSettingsShown(false);
}

void AccountOverviewPage::showSettings()
{
    auto &center = NotificationCenter::defaultCenter();
    center.post(NotificationNames::ShowRightSettingView);
    center.post(NotificationNames::ShowRightSplitView,
                {{QStringLiteral("index"), QStringLiteral("3")}});
    WindowManager::instance().mainMenu()->setSettingsShown(true);
}

// Sends only the first of the notices in showOrders(), leaving the index and the menu's settings
// state as they are.
void AccountOverviewPage::showPanes()
{
    NotificationCenter::defaultCenter().post(NotificationNames::ShowRightMainView);
}

void AccountOverviewPage::openPhoneBinding()
{
    // The form is centred on the main window; without one there is nothing to bind from.
    MainWindow *main = WindowManager::instance().mainWindow();
    if (!main)
        return;
    // No result is read here: a completed binding comes back through phoneBound, which build()
    // connects to refreshView().
    PromptWindow::runModal(new PhoneBindingDialog, main);
}
