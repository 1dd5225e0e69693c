// The order records pane in the main window against the reference service: the month asked
// for, the rows as the service sent them, the empty month, the tabs, the purchase date in
// several time zones, and the notices of a refused or broken answer.
#include "UI/Connection/ConnectionPage.h"
#include "UI/ShellFixture.h"

#include "Network/LoginSession.h"
#include "Platform/HttpClient.h"
#include "Platform/NotificationCenter.h"
#include "UI/Account/OrderHistoryPage.h"
#include "UI/Account/OrderRowWidget.h"
#include "UI/Login/AccountNotices.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Toolkit/ControlStyle.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QtTest>

namespace {
// One order as the three texts a table row shows. Expected and drawn orders are both turned into
// this form, so one list comparison checks the texts, their number and their order.
struct Row
{
    QString date, money, order;
    // QCOMPARE on lists of rows needs this. Texts are compared exactly, so "30" and "30.00" count
    // as different amounts.
    bool operator==(const Row &o) const
    {
        return date == o.date && money == o.money && order == o.order;
    }
};

// Qt Test finds this overload because it stands in the same namespace as Row, and uses it to print
// the first differing row. The returned buffer is allocated by QTest::toString and freed by Qt
// Test.
char *toString(const Row &r)
{
    return QTest::toString(QStringLiteral("%1 | %2 | %3").arg(r.date, r.money, r.order));
}

// The orders of the month the service shows for "cur_month", newest first, as rows.
QList<Row> expectedRows(const ServiceAccount &account, bool thisMonth, qint64 now)
{
    // The month is taken from the service's clock in the local time zone, not from the test
    // machine's own idea of now.
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    // addMonths clamps the day, so 31 March becomes 28 or 29 February, and January steps back to
    // December of the year before. Only year and month are used below, so the clamped day does no
    // harm.
    const QDate wanted = thisMonth ? today : today.addMonths(-1);
    QList<Row> rows;
    // The account keeps its newest order last, so walking backwards gives newest first without
    // sorting; orders with equal times keep this reversed order too.
    for (qsizetype i = account.orders.size() - 1; i >= 0; --i) {
        const ServiceOrder &o = account.orders.at(i);
        const QDate d = QDateTime::fromSecsSinceEpoch(o.createTime).date();
        // The year is compared as well, or orders from the same month of another year would be let
        // in.
        if (d.year() == wanted.year() && d.month() == wanted.month())
            rows << Row{
                QDateTime::fromSecsSinceEpoch(o.createTime).toString(QStringLiteral("yyyy-MM-dd")),
                o.money, o.orderId};
    }
    return rows;
}
} // namespace

// Qt Test runs the cases in the order of their declaration, and they share one service, one login
// and one page. The page remembers its selected tab between cases, so a case that switches to last
// month goes back to this month before it ends. The case that logs in another account stands last
// because it leaves that account logged in.
class OrderRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void thisMonthListsTheOrders();
    void lastMonthAsksForTheMonthBefore();
    void amountsShownAsSent();
    void emptyMonthShowsTheNotice();
    void refusalAndBrokenAnswerKeepTheList_data();
    void refusalAndBrokenAnswerKeepTheList();
    void purchaseDateInTimeZones_data();
    void purchaseDateInTimeZones();
    void closeHidesTheRightPane();
    void answerAskedForByAnEarlierLoginIsDropped();
    void nextLoginSeesOnlyItsOwnOrders();

private:
    // Position 2 in the right stack is the same index that openRecords() posts. The cast gives
    // null if another kind of page stands there; initTestCase() checks this once for all cases.
    OrderHistoryPage *records() const
    {
        PaneStack *right = WindowManager::instance().paneStack();
        return qobject_cast<OrderHistoryPage *>(right->panes.value(2).data());
    }
    // Points at the service's own account, not at a copy: changing its orders changes what the
    // next request is answered with.
    ServiceAccount *demo() const
    {
        return m_fixture.service()->accounts().findByName(QStringLiteral("demo01"));
    }
    QList<Row> shownRows() const;
    // Opens the records through the overview's button and waits for the month's answer.
    bool openRecords();
    // Waits until an order list request was answered and its rows drawn.
    bool waitForList(int asked);
    // The count runs on through all cases, so callers note it before an action and compare against
    // that number.
    int orderListRequests() const
    {
        return m_fixture.service()->requestCount(QStringLiteral("api/orv/order_list"));
    }

    ShellFixture m_fixture;
    QList<QJsonObject> m_sent; // order list parameter sets, in order
};

// Reads the labels actually drawn in the table rather than the page's stored orders, so mistakes
// in filling the rows show up too.
QList<Row> OrderRecordsTest::shownRows() const
{
    QList<Row> rows;
    QTableWidget *table = records()->tableView;
    for (int r = 0; r < table->rowCount(); ++r) {
        auto *cell = qobject_cast<OrderRowWidget *>(table->cellWidget(r, 0));
        // A row without its widget empties the whole result, which makes the comparison with a
        // non-empty list fail instead of quietly skipping that row.
        if (!cell)
            return {};
        rows << Row{cell->buyTimeLabel->text(), cell->moneyLabel->text(),
                    cell->orderNumberLabel->text()};
    }
    return rows;
}

// The argument is the request count noted before the action. With 3 noted, the wait ends once a
// fourth request is counted; false means none came in time.
bool OrderRecordsTest::waitForList(int asked)
{
    // The answer arrives after the request was counted; give it its turn of the event loop.
    if (!ShellFixture::waitFor([&] { return orderListRequests() > asked; }))
        return false;
    QTest::qWait(150);
    return true;
}

bool OrderRecordsTest::openRecords()
{
    // Noted before the clicks and posts, since the request they cause must count as new.
    const int asked = orderListRequests();
    WindowManager::instance().mainMenu()->clickButton(MainMenu::ChangeIPTag);
    WindowManager::instance().mainMenu()->clickButton(MainMenu::PersonalTag);
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowRightMainView"));
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowRightSplitView"),
                                             {{QStringLiteral("index"), QStringLiteral("2")}});
    return waitForList(asked);
}

void OrderRecordsTest::initTestCase()
{
    QVERIFY(m_fixture.start());
    // Connected before the login, so no order list request can be missed. The path is matched by
    // its ending because the service address comes before it.
    connect(&HttpClient::shared(), &HttpClient::jsonPosted, this,
            [this](const QUrl &url, const QJsonObject &params) {
                if (url.path().endsWith(QLatin1String("api/orv/order_list")))
                    m_sent << params;
            });
    // No one-time phone check: for guest01 it would open the binding offer's modal run.
    ConnectionPage::setPhoneBindingChecked(true);
    bool done = false;
    AccountNotices::login(QStringLiteral("demo01"), QStringLiteral("demo123456"),
                          [&done] { done = true; });
    QVERIFY(ShellFixture::waitFor([&done] { return done; }));
    WindowManager::instance().enterMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ShellFixture::mainWindow()));
    // Later cases use records() without checking for null and rely on this.
    QVERIFY(records());
}

// Runs before every case and every data row, so m_sent and the toasts hold only what the current
// one caused.
void OrderRecordsTest::init()
{
    ShellFixture::clearToasts();
    m_sent.clear();
}

void OrderRecordsTest::thisMonthListsTheOrders()
{
    QVERIFY(openRecords());
    OrderHistoryPage *vc = records();
    QCOMPARE(vc->recordType, QStringLiteral("This"));
    // constLast() must not be called on an empty list, so this check has to come first.
    QVERIFY(!m_sent.isEmpty());
    QCOMPARE(m_sent.constLast().value(QStringLiteral("page")).toString(), QStringLiteral("1"));
    QCOMPARE(m_sent.constLast().value(QStringLiteral("cur_month")).toString(), QStringLiteral("1"));

    const QList<Row> expected = expectedRows(*demo(), true, m_fixture.service()->now());
    // Two empty lists would compare equal, so the comparison below proves something only when
    // there are orders to show.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(shownRows(), expected);
    QCOMPARE(vc->tableView->rowHeight(0), 45);
    QCOMPARE(OrderHistoryPage::alphaOf(vc->emptyNotice), 0.0);
    QCOMPARE(OrderHistoryPage::alphaOf(vc->pageButtons), 1.0);
    QCOMPARE(ControlStyle::backgroundColor(vc->thisMonthButton), QColor(Qt::white));
    QCOMPARE(ControlStyle::titleTextColor(vc->thisMonthButton), QColor(Qt::black));
    QCOMPARE(ControlStyle::titleTextColor(vc->lastMonthButton), QColor(Qt::white));
}

void OrderRecordsTest::lastMonthAsksForTheMonthBefore()
{
    QVERIFY(openRecords());
    OrderHistoryPage *vc = records();
    // Counted and cleared after the opening request, so that the size of 1 checked below proves
    // that one click sends exactly one request.
    const int asked = orderListRequests();
    m_sent.clear();
    vc->lastMonthButton->click();
    QVERIFY(waitForList(asked));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.constFirst().value(QStringLiteral("cur_month")).toString(),
             QStringLiteral("2"));
    const QList<Row> expected = expectedRows(*demo(), false, m_fixture.service()->now());
    QVERIFY(!expected.isEmpty());
    QCOMPARE(shownRows(), expected);
    QCOMPARE(ControlStyle::backgroundColor(vc->lastMonthButton), QColor(Qt::white));
    QCOMPARE(ControlStyle::titleTextColor(vc->lastMonthButton), QColor(Qt::black));
    QCOMPARE(ControlStyle::backgroundColor(vc->thisMonthButton), QColor(Qt::transparent));
    QCOMPARE(ControlStyle::titleTextColor(vc->thisMonthButton), QColor(Qt::white));

    // Showing the pane again asks for the month of the selected tab.
    QVERIFY(openRecords());
    QCOMPARE(m_sent.constLast().value(QStringLiteral("cur_month")).toString(), QStringLiteral("2"));
    const int again = orderListRequests();
    // Back to this month for the cases that follow: amountsShownAsSent(), for one, looks for
    // orders made just now.
    vc->thisMonthButton->click();
    QVERIFY(waitForList(again));
    QCOMPARE(vc->recordType, QStringLiteral("This"));
}

void OrderRecordsTest::amountsShownAsSent()
{
    ServiceAccount *account = demo();
    // A copy of the list, put back at the end so that later cases see the original orders.
    const QList<ServiceOrder> kept = account->orders;
    const qint64 now = m_fixture.service()->now();
    for (const QString &money :
         {QStringLiteral("0.10"), QStringLiteral("1,299.00"), QStringLiteral("30")}) {
        ServiceOrder order = kept.constLast();
        // The list grows with each pass, so the number differs each time: starting from 5 orders,
        // the ids end in 5, 6 and 7.
        order.orderId = QStringLiteral("ORVTEST") + QString::number(account->orders.size());
        order.money = money;
        // All three get the same time, so their place in the list alone decides which is shown
        // first.
        order.createTime = now - 30;
        account->orders << order;
    }
    QVERIFY(openRecords());
    const QList<Row> rows = shownRows();
    QVERIFY(rows.size() >= 3);
    // Newest first: the three added just now, with no sign and no digit changed.
    QCOMPARE(rows.at(0).money, QStringLiteral("30"));
    QCOMPARE(rows.at(1).money, QStringLiteral("1,299.00"));
    QCOMPARE(rows.at(2).money, QStringLiteral("0.10"));
    account->orders = kept;
}

void OrderRecordsTest::emptyMonthShowsTheNotice()
{
    ServiceAccount *account = demo();
    const QList<ServiceOrder> kept = account->orders;
    QVERIFY(openRecords());
    OrderHistoryPage *vc = records();
    QVERIFY(vc->tableView->rowCount() > 0);

    // Emptied only after rows were seen, so the zero rows below come from the new answer and not
    // from a table that was never filled.
    account->orders.clear();
    const int asked = orderListRequests();
    vc->lastMonthButton->click();
    QVERIFY(waitForList(asked));
    QCOMPARE(m_sent.constLast().value(QStringLiteral("cur_month")).toString(), QStringLiteral("2"));
    QCOMPARE(vc->tableView->rowCount(), 0);
    QVERIFY(vc->orders.isEmpty());
    QCOMPARE(OrderHistoryPage::alphaOf(vc->emptyNotice), 1.0);
    QCOMPARE(OrderHistoryPage::alphaOf(vc->pageButtons), 0.0);

    account->orders = kept;
    vc->thisMonthButton->click();
    // The click on last month already used one request. If asked was 7, that one made it 8, and
    // this wait needs the ninth.
    QVERIFY(waitForList(asked + 1));
    QVERIFY(vc->tableView->rowCount() > 0);
    QCOMPARE(OrderHistoryPage::alphaOf(vc->emptyNotice), 0.0);
    QCOMPARE(OrderHistoryPage::alphaOf(vc->pageButtons), 1.0);
}

// The kind of answer travels as an int and is cast back in the test. The second column tells
// whether the toast's exact text is known or only that it must not be empty.
void OrderRecordsTest::refusalAndBrokenAnswerKeepTheList_data()
{
    QTest::addColumn<int>("odd");
    QTest::addColumn<bool>("serviceMessage");
    QTest::newRow("refused") << int(OddAnswer::Refused) << true;
    QTest::newRow("not JSON") << int(OddAnswer::NotJson) << false;
}

void OrderRecordsTest::refusalAndBrokenAnswerKeepTheList()
{
    QFETCH(int, odd);
    QFETCH(bool, serviceMessage);
    QVERIFY(openRecords());
    OrderHistoryPage *vc = records();
    const QList<Row> before = shownRows();
    QVERIFY(!before.isEmpty());

    ShellFixture::clearToasts();
    // Set after the opening request, so the list is filled normally and only the click below meets
    // the odd answer.
    m_fixture.service()->setOddAnswer(QStringLiteral("api/orv/order_list"), OddAnswer(odd));
    const int asked = orderListRequests();
    vc->lastMonthButton->click();
    // Waits for the toast instead of the list, because a failed answer draws no new rows.
    QVERIFY(ShellFixture::waitFor(
        [] { return !ShellFixture::toastsOn(ShellFixture::mainWindow()).isEmpty(); }));
    QVERIFY(orderListRequests() > asked);
    const QStringList toasts = ShellFixture::toastsOn(ShellFixture::mainWindow());
    QCOMPARE(toasts.size(), 1);
    if (serviceMessage)
        QCOMPARE(toasts.constFirst(), QStringLiteral("服务暂时拒绝了此操作"));
    else
        QVERIFY(!toasts.constFirst().isEmpty());
    // The rows are still those of this month, although the last month tab was clicked.
    QCOMPARE(shownRows(), before);
    // Normal answers must be back before the next click, or that request would fail as well.
    m_fixture.service()->setOddAnswer(QStringLiteral("api/orv/order_list"), OddAnswer::None);
    vc->thisMonthButton->click();
    QVERIFY(waitForList(asked + 1));
}

void OrderRecordsTest::purchaseDateInTimeZones_data()
{
    QTest::addColumn<qint64>("createTime");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("date");
    QTest::newRow("epoch, UTC") << qint64(0) << 0 << "1970-01-01";
    QTest::newRow("epoch, east (UTC+8)") << qint64(0) << 8 * 3600 << "1970-01-01";
    // Five hours before the epoch is 19:00 on 31 December 1969, so a west offset moves the date
    // back a day.
    QTest::newRow("epoch, west (UTC-5)") << qint64(0) << -5 * 3600 << "1969-12-31";
    // 2026-12-31 20:00 UTC is already the new year in Beijing.
    QTest::newRow("new year east") << qint64(1798747200) << 8 * 3600 << "2027-01-01";
    QTest::newRow("new year UTC") << qint64(1798747200) << 0 << "2026-12-31";
}

// The zone is passed in as a fixed offset in seconds, so the result does not depend on the
// machine's zone. A time of 0 is a real date; only an absent time gives the placeholder text.
void OrderRecordsTest::purchaseDateInTimeZones()
{
    QFETCH(qint64, createTime);
    QFETCH(int, offset);
    QFETCH(QString, date);
    QCOMPARE(OrderHistoryPage::buyTimeText(createTime, QTimeZone(offset)), date);
    QCOMPARE(OrderHistoryPage::buyTimeText(std::nullopt, QTimeZone(offset)),
             OrderHistoryPage::missingValueText());
}

void OrderRecordsTest::closeHidesTheRightPane()
{
    QVERIFY(openRecords());
    QCOMPARE(ShellFixture::mainWindow()->size(), QSize(951, 593));
    records()->closePane();
    // Only the width changes: 951 less 347 means the right pane takes up 604 pixels.
    QCOMPARE(ShellFixture::mainWindow()->size(), QSize(347, 593));
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowRightMainView"));
}

void OrderRecordsTest::answerAskedForByAnEarlierLoginIsDropped()
{
    QVERIFY(openRecords());
    OrderHistoryPage *vc = records();
    QVERIFY(vc->tableView->rowCount() > 0);
    const int asked = orderListRequests();
    vc->fetchOrders(QStringLiteral("This"));
    // Another login begins while the answer is on its way; the session comes back for the
    // tests after this one.
    LoginSession &source = LoginSession::share();
    const std::optional<QString> session = source.session();
    // The session changes and returns before the event loop runs again, so the answer arrives
    // under the same session text it was asked with. Comparing the texts on arrival would not
    // notice the login in between; the page has to react to the change itself.
    source.setSession(QStringLiteral("another-login"));
    source.setSession(session);
    QVERIFY(waitForList(asked));
    QCOMPARE(vc->tableView->rowCount(), 0);
    QVERIFY(vc->orders.isEmpty());
    // An empty answer that was accepted would have raised this notice to 1.0, so 0.0 shows that
    // the answer was dropped and not drawn as an empty month.
    QCOMPARE(OrderHistoryPage::alphaOf(vc->emptyNotice), 0.0);
}

void OrderRecordsTest::nextLoginSeesOnlyItsOwnOrders()
{
    QVERIFY(openRecords());
    // The pointer is used again after the second login, so the case also relies on the page object
    // outliving the change of account.
    OrderHistoryPage *vc = records();
    QVERIFY(vc->tableView->rowCount() > 0);
    bool done = false;
    AccountNotices::login(QStringLiteral("guest01"), QStringLiteral("guest123456"),
                          [&done] { done = true; });
    QVERIFY(ShellFixture::waitFor([&done] { return done; }));
    // The demo account's orders are gone before the new account's answer comes.
    QCOMPARE(vc->tableView->rowCount(), 0);
    WindowManager::instance().enterMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ShellFixture::mainWindow()));
    QVERIFY(openRecords());
    QCOMPARE(vc->tableView->rowCount(), 0);
    // The visible notice shows that the new account's own empty answer was drawn, and not merely
    // that the old rows were cleared.
    QCOMPARE(OrderHistoryPage::alphaOf(vc->emptyNotice), 1.0);
}

// Supplies main() with an application object for the widgets. The class is declared in this source
// file, so its moc output has to be included after it.
QTEST_MAIN(OrderRecordsTest)
#include "tst_OrderRecords.moc"
