/*
 * Shows the account's orders for this month or the last one as a table, with a notice in its place
 * when the month has none. Showing the pane or clicking a month tab starts a request; its answer
 * goes through showList, which stores the orders, switches between notice and page strip, and
 * rebuilds the rows. recordType holds the chosen month and drives the tab colours and the wording
 * of the notice. A request counter ties answers to the newest request, and a change of session
 * raises it too, so the former login's answers are dropped.
 */
#include "UI/Account/OrderHistoryPage.h"

#include "Client/AccountClient.h"
#include "Client/LoginClient.h"
#include "Network/LoginSession.h"
#include "Network/OrderListReply.h"
#include "Platform/NotificationCenter.h"
#include "UI/Account/OrderRowWidget.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/PaneHeader.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

OrderHistoryPage::OrderHistoryPage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("OrderHistoryPage"));
    build();
}

// Reads the time as seconds since the epoch and gives the calendar date in the zone, so the zone
// can change the day: 57600 is 1970-01-01 in UTC but 1970-01-02 at UTC+8, where it is midnight.
QString OrderHistoryPage::buyTimeText(const std::optional<qint64> &createTime,
                                      const QTimeZone &zone)
{
    if (!createTime)
        return missingValueText();
    return QDateTime::fromSecsSinceEpoch(*createTime, zone).toString(QStringLiteral("yyyy-MM-dd"));
}

// Treats alpha as a switch: anything above 0 shows the view fully, so 0.3 looks the same as 1 and
// alphaOf then reports 1.0.
void OrderHistoryPage::setAlpha(QWidget *view, double alpha)
{
    // The view keeps its room while unseen, so nothing around it moves.
    QSizePolicy policy = view->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    view->setSizePolicy(policy);
    view->setVisible(alpha > 0);
}

double OrderHistoryPage::alphaOf(const QWidget *view)
{
    // Asks whether the view itself was hidden, not whether it is on screen. isVisible() would also
    // be false for a shown view while the pane around it is not displayed.
    return view->isHidden() ? 0.0 : 1.0;
}

void OrderHistoryPage::build()
{
    // Creates the widgets that the rest of this method styles and hides, so it has to run first.
    buildViews();
    // The page buttons keep the grey of disabled controls: only the first page is offered.
    ControlStyle::setTitleTextColor(titleButton, Qt::white);
    styleMonthTabs();
    // Both start hidden: until an answer arrives it is not known whether the month has orders.
    setAlpha(pageButtons, 0);
    setAlpha(emptyNotice, 0);
    // With the pane as receiver, Qt ends the connection when the pane is destroyed.
    connect(&LoginSession::share(), &LoginSession::sessionChanged, this,
            &OrderHistoryPage::forgetAccount);
}

// Empties the pane without asking for new orders; the next showing or a click on a tab does that.
// The empty-month notice stays hidden as well, since nothing is known yet about the new login's
// month.
void OrderHistoryPage::forgetAccount()
{
    ++m_requestGeneration; // answers still on their way were asked for by the last login
    orders.clear();
    reloadData();
    setAlpha(pageButtons, 0);
    setAlpha(emptyNotice, 0);
}

void OrderHistoryPage::buildViews()
{
    // The rules select by object name, so a name set in the builders below and its selector here
    // must change together. The OrderRowWidget rules reach the row widgets because those become
    // descendants of this pane.
    setStyleSheet(QStringLiteral(
        "#OrderHistoryPage{background:#1d2230;}"
        "#titleButton{background:transparent;border:none;font-size:16px;font-weight:bold;"
        "text-align:left;padding:0;}"
        "#closeButton{background:transparent;border:none;padding:0;font-size:18px;color:#797e87;}"
        "#closeButton:hover{color:white;}"
        "#monthTabs{border:1px solid #3b4457;border-radius:16px;}"
        "#thisMonthButton,#lastMonthButton{font-size:13px;padding:0;}"
        "#recordsCard{background:#252b3b;border-radius:8px;}"
        "#columnCaptions QLabel{color:#797e87;font-size:12px;}"
        "#columnCaptions{border-bottom:1px solid #333a4d;}"
        "#tableView{background:transparent;border:none;outline:none;}"
        "#tableView::item{border:none;padding:0;}"
        "#tableView::item:selected{background:#2e3548;}"
        "#OrderRowWidget{border-bottom:1px solid #2e3548;}"
        "#OrderRowWidget QLabel{font-size:13px;}"
        "#OrderRowWidget #moneyLabel{color:#ffd36b;}"
        "#emptyTitle{font-size:15px;color:#c9d3e6;}"
        "#pageLabel{color:#797e87;font-size:12px;}"
        "#lastPage,#nextPage{font-size:12px;padding:0 12px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 48, 24, 24);
    layout->setSpacing(16);

    titleButton = new QPushButton(tr("购买记录"), this);
    titleButton->setObjectName(QStringLiteral("titleButton"));
    titleButton->setFlat(true);
    auto *closeButton = PaneHeader::add(layout, titleButton, QStringLiteral("closeButton"));
    layout->addWidget(buildMonthTabs());
    // The card's stretch of 1 gives it the spare height, while the header, tabs and strip keep
    // their own.
    layout->addWidget(buildRecordsCard(), 1);
    // The first page is all the service hands out; the strip says so.
    layout->addWidget(buildPageStrip());

    connect(thisMonthButton, &QPushButton::clicked, this, &OrderHistoryPage::showThisMonth);
    connect(lastMonthButton, &QPushButton::clicked, this, &OrderHistoryPage::showLastMonth);
    connect(closeButton, &QPushButton::clicked, this, &OrderHistoryPage::closePane);
}

QWidget *OrderHistoryPage::buildMonthTabs()
{
    auto *tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("monthTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    // The size follows from the contents: two 94-wide tabs with 2 between them and 2 at each side
    // make 194, and a height of 30 with 2 above and below makes 34.
    tabs->setFixedSize(194, 34);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(2, 2, 2, 2);
    tabRow->setSpacing(2);
    thisMonthButton = new QPushButton(tr("本月记录"), tabs);
    thisMonthButton->setObjectName(QStringLiteral("thisMonthButton"));
    lastMonthButton = new QPushButton(tr("上月记录"), tabs);
    lastMonthButton->setObjectName(QStringLiteral("lastMonthButton"));
    for (QPushButton *tab : {thisMonthButton, lastMonthButton}) {
        tab->setFixedSize(94, 30);
        tab->setCursor(Qt::PointingHandCursor);
        // Half the tab's height of 30, which rounds its ends completely.
        ControlStyle::setCornerRadius(tab, 15);
        tabRow->addWidget(tab);
    }
    return tabs;
}

// The table and the empty-month notice share one place; alpha decides which is seen.
QWidget *OrderHistoryPage::buildRecordsCard()
{
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("recordsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    auto *captions = new QWidget(card);
    captions->setObjectName(QStringLiteral("columnCaptions"));
    captions->setAttribute(Qt::WA_StyledBackground);
    captions->setFixedHeight(36);
    auto *captionRow = new QHBoxLayout(captions);
    captionRow->setContentsMargins(16, 0, 16, 0);
    captionRow->setSpacing(8);
    // The captions use the stretch factors defined by OrderRowWidget, so a change of column
    // proportions there carries over to the headings.
    captionRow->addWidget(new QLabel(tr("购买时间"), captions), OrderRowWidget::BuyTimeStretch);
    captionRow->addWidget(new QLabel(tr("金额（元）"), captions), OrderRowWidget::MoneyStretch);
    captionRow->addWidget(new QLabel(tr("订单号"), captions), OrderRowWidget::OrderNumberStretch);
    cardLayout->addWidget(captions);

    auto *place = new QGridLayout;
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(buildTable(card), 0, 0);
    place->addWidget(buildEmptyNotice(card), 0, 0);
    cardLayout->addLayout(place, 1);
    return card;
}

QWidget *OrderHistoryPage::buildTable(QWidget *card)
{
    // One column is enough because each row holds a single OrderRowWidget that draws the date,
    // amount and number itself. The table's own headers are hidden, and the captions above take
    // their place.
    tableView = new QTableWidget(0, 1, card);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->horizontalHeader()->hide();
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableView->verticalHeader()->hide();
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->verticalHeader()->setDefaultSectionSize(RowHeight);
    tableView->setShowGrid(false);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A month with many orders needs a way down; the bar shows only when it overflows.
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Two names for the same table, not a separate scroll area around it.
    tableScrollView = tableView;
    return tableView;
}

QWidget *OrderHistoryPage::buildEmptyNotice(QWidget *card)
{
    emptyNotice = new QWidget(card);
    emptyNotice->setObjectName(QStringLiteral("emptyNotice"));
    auto *empty = new QVBoxLayout(emptyNotice);
    empty->setSpacing(10);
    auto *emptyImage = new QLabel(emptyNotice);
    emptyImage->setPixmap(Assets::image(QStringLiteral("暂无记录"), QSize(96, 80)));
    emptyImage->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = new QLabel(QStringLiteral("暂无记录"), emptyNotice);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyHint = new QLabel(tr("这个月还没有购买套餐"), emptyNotice);
    // showList looks the label up by this name to fit the text to the month; under another name
    // the wording set here would stay for both months.
    emptyHint->setObjectName(QStringLiteral("emptyHint"));
    emptyHint->setProperty("role", QStringLiteral("muted"));
    emptyHint->setAlignment(Qt::AlignCenter);
    empty->addStretch();
    empty->addWidget(emptyImage);
    empty->addWidget(emptyTitle);
    empty->addWidget(emptyHint);
    empty->addStretch();
    return emptyNotice;
}

QWidget *OrderHistoryPage::buildPageStrip()
{
    pageButtons = new QWidget(this);
    pageButtons->setObjectName(QStringLiteral("pageButtons"));
    auto *pageRow = new QHBoxLayout(pageButtons);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(10);
    lastPage = new QPushButton(tr("上一页"), pageButtons);
    lastPage->setObjectName(QStringLiteral("lastPage"));
    auto *pageLabel = new QLabel(tr("第 1 页"), pageButtons);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    nextPage = new QPushButton(tr("下一页"), pageButtons);
    nextPage->setObjectName(QStringLiteral("nextPage"));
    for (QPushButton *button : {lastPage, nextPage}) {
        button->setFixedHeight(28);
        button->setEnabled(false);
    }
    pageRow->addStretch();
    pageRow->addWidget(lastPage);
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(nextPage);
    return pageButtons;
}

void OrderHistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    // Asks again at each real showing, for the month last chosen, so orders bought while the pane
    // was hidden can appear.
    fetchOrders(recordType);
}

void OrderHistoryPage::showThisMonth()
{
    // Set before the request and the restyling, because showList and styleMonthTabs read the month
    // from here and not from the request.
    recordType = QStringLiteral("This");
    fetchOrders(recordType);
    styleMonthTabs();
}

void OrderHistoryPage::showLastMonth()
{
    recordType = QStringLiteral("Last");
    fetchOrders(recordType);
    styleMonthTabs();
}

void OrderHistoryPage::fetchOrders(const QString &type)
{
    // Taking a new number makes earlier requests stale. If this month is asked for as 3 and last
    // month as 4, a late answer to 3 no longer matches and is ignored, along with any error
    // message it brings.
    const quint64 generation = ++m_requestGeneration;
    const QPointer<OrderHistoryPage> self(this);
    // The pointer is tested before the counter is read, since the pane may have been destroyed
    // while the request was under way.
    auto current = [self, generation] { return self && self->m_requestGeneration == generation; };
    AccountClient::shared().orderList(type == QLatin1String("This"),
                                      {[self, current](const OrderListReply &record) {
                                           // A month without orders may come without a list at all.
                                           if (current())
                                               self->showList(
                                                   record.ret_data.value_or(QList<Order>()));
                                       },
                                       [current](const QString &, const QString &msg) {
                                           if (current())
                                               LoginClient::showStandardNotice(msg);
                                       },
                                       [current](const RequestError &error) {
                                           if (current())
                                               LoginClient::showStandardNotice(error.description);
                                       }});
}

// Takes over the answer for the chosen month; an empty list is a valid answer and brings up the
// notice in place of the page strip.
void OrderHistoryPage::showList(const QList<Order> &list)
{
    // Must be stored before reloadData, which takes both the row count and the row contents from
    // this member.
    orders = list;
    const bool empty = orders.isEmpty();
    if (auto *hint = emptyNotice->findChild<QLabel *>(QStringLiteral("emptyHint")))
        hint->setText(recordType == QLatin1String("This") ? tr("这个月还没有购买套餐")
                                                          : tr("上个月没有购买套餐"));
    setAlpha(emptyNotice, empty ? 1 : 0);
    setAlpha(pageButtons, empty ? 0 : 1);
    reloadData();
}

// Rebuilds the whole table from orders instead of comparing old rows with new. With no orders the
// row count becomes 0 and the loop is skipped.
void OrderHistoryPage::reloadData()
{
    // Also drops the selection, so a highlight does not pass to a different order that lands in
    // the same row.
    tableView->clearContents();
    const int rows = rowCount();
    tableView->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        tableView->setRowHeight(row, rowHeight(row));
        // The table takes ownership of the row widget made without a parent, and deletes it when
        // it is replaced or its row goes.
        tableView->setCellWidget(row, 0, makeRow(0, row));
    }
}

// The caller owns the returned widget until it is placed in the table. The row must lie between 0
// and rowCount() - 1, as at() does not accept an index outside the list.
OrderRowWidget *OrderHistoryPage::makeRow(int column, int row) const
{
    Q_UNUSED(column)
    auto *cell = new OrderRowWidget;
    const Order &order = orders.at(row);
    cell->buyTimeLabel->setText(buyTimeText(order.create_time));
    // An order may come without an amount or number; the dash then fills the place, as it does for
    // a missing date.
    cell->moneyLabel->setText(order.money.value_or(missingValueText()));
    cell->orderNumberLabel->setText(order.order_id.value_or(missingValueText()));
    // The row takes mouse clicks through to the table, which selects it.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

// Colours the tabs from recordType and changes nothing else. Any value other than "This" marks
// last month, the same rule fetchOrders uses to pick the month.
void OrderHistoryPage::styleMonthTabs()
{
    const bool thisMonth = recordType == QLatin1String("This");
    QPushButton *selected = thisMonth ? thisMonthButton : lastMonthButton;
    QPushButton *other = thisMonth ? lastMonthButton : thisMonthButton;
    ControlStyle::setBackgroundColor(selected, Qt::white);
    ControlStyle::setTitleTextColor(selected, Qt::black);
    ControlStyle::setBackgroundColor(other, Qt::transparent);
    ControlStyle::setTitleTextColor(other, Qt::white);
}

void OrderHistoryPage::closePane()
{
    // The pane does not hide itself; it announces the wish and leaves the hiding to the
    // notification's listeners.
    NotificationCenter::defaultCenter().post(NotificationNames::HideRightMainView);
}
