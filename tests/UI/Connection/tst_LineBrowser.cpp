// The line browser and the line picker against the reference service: what they ask for when
// they open, when a province, a city or a keyword is chosen and when pages are turned; what
// a click on a row tells the rest of the client; and the picker's confirmation.
#include "CatalogueService.h"

#include "Client/ConnectionCycle.h"
#include "Client/ConnectionManager.h"
#include "Network/ServiceLine.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QSNotification.h"
#include "Platform/UserNotice.h"
#include "UI/Connection/LineBrowser.h"
#include "UI/Connection/LineComplaintDialog.h"
#include "UI/Connection/LinePickerPane.h"
#include "UI/Connection/LineTableModel.h"
#include "UI/Connection/PageStrip.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/ServiceRetryBanner.h"
#include "VPN/VpnManager.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

namespace {
// Compared as whole sequences in several tests, so the order of requests and their repeats count,
// not just which paths were used.
const QString kList = QStringLiteral("api/server/get_server_list_mac");
const QString kProvince = QStringLiteral("api/server/get_province");
const QString kCity = QStringLiteral("api/server/get_city");

// A list request without a keyword carries all three keys: an empty string means no filter, and
// pages count from 1. Objects are compared whole, so a missing or extra key fails a test too.
QJsonObject pageParams(const QString &province, const QString &city, int page)
{
    return {{"province", province}, {"city", city}, {"page", page}};
}

// A line may come without an id; -1 stands in for it so that lists of ids can still be compared.
qint64 idOf(const ServiceLine &line)
{
    return line.id ? line.id->toInteger() : -1;
}

// The line hand-over of a browser or a picker, as (signal, line id) in the order signalled,
// and the notices shown meanwhile.
struct HandOver
{
    // Works for LineBrowser and LinePickerPane alike, as both have the two signals. Recording
    // starts at construction, so a test creates the object after its preparing clicks to leave
    // those out.
    template <typename Source> explicit HandOver(Source *source)
    {
        QObject::connect(source, &Source::lineChosen, &context, [this](const ServiceLine &line) {
            posts << qMakePair(QStringLiteral("chosen"), idOf(line));
        });
        QObject::connect(source, &Source::lineConfirmed, &context, [this](const ServiceLine &line) {
            posts << qMakePair(QStringLiteral("confirmed"), idOf(line));
        });
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                         &context, [this](const QString &name, const QVariantMap &info) {
                             if (name == QStringLiteral("ShowHubMsg"))
                                 notices << info.value(QStringLiteral("info")).toString();
                         });
    }
    // Receiver of all three connections: they end with it, so no lambda outlives the record it
    // writes to. Being a QObject it also makes the struct impossible to copy, which keeps the
    // captured pointer right.
    QObject context;
    QList<QPair<QString, qint64>> posts;
    QStringList notices;
};
} // namespace

// One service, started once, answers all the tests, and each test gets a new browser. The usual
// course is openBrowser, an action, waitIdle so that the answers have arrived, then two
// comparisons: the recorded posts against the expected parameters, and shownIds against
// serviceIds, which is what the service itself holds for that filter and page. What a click hands
// on is read through a HandOver.
class tst_LineBrowser : public QObject
{
    Q_OBJECT
private:
    CatalogueService m_service;
    // Filled through the presenter set in initTestCase. These are separate from HandOver's
    // notices, which come from ShowHubMsg posts.
    QStringList m_notices; // the standard notices shown
    std::unique_ptr<LineBrowser> m_browser;

    // A browser shown and loaded, the posts of its opening cleared unless keep is set.
    bool openBrowser(bool keepPosts = false)
    {
        // Cleared before the browser exists, so index 0 of the posts is the first request of its
        // opening.
        m_service.clearPosts();
        m_browser = std::make_unique<LineBrowser>();
        m_browser->resize(760, 640);
        m_browser->show();
        // Reported as false, not with QVERIFY, because a check inside a helper would leave only
        // the helper; the caller's QVERIFY ends the test itself.
        if (!m_service.waitIdle() || m_browser->lineList().isEmpty())
            return false;
        if (!keepPosts)
            m_service.clearPosts();
        return true;
    }
    // Asks the service's own store rather than a fixed list, so the expected ids follow whatever
    // lines the service carries.
    QList<qint64> serviceIds(const QString &province, const QString &city, int page) const
    {
        QList<qint64> ids;
        for (const CatalogueLine *line :
             m_service.service()->lines().page(province, city, page).lines)
            ids << line->id;
        return ids;
    }
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (const ServiceLine &line : m_browser->lineList())
            ids << idOf(line);
        return ids;
    }
    // Presses the real mouse button at the centre of the name cell, so the view's own click
    // handling is tested too. visualRect gives viewport coordinates, hence the viewport as target.
    // The row must be in sight: with rows 50 high, row 4 covers 200 to 249 below the viewport's
    // top while the table is not scrolled.
    void clickRow(int row)
    {
        const QRect cell = m_browser->tableView->visualRect(
            m_browser->lineModel()->index(row, LineTableModel::NameColumn));
        QTest::mouseClick(m_browser->tableView->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The index counts the two leading entries, so the first real province is item 2. An unknown
    // name gives -1.
    int provinceItem(const QString &name) const { return m_browser->provinceBox->findText(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        // Takes the place of the real display, so a test can check that no notice was raised.
        UserNotice::setPresenter([this](const QString &text) { m_notices << text; });
    }
    void init() { m_notices.clear(); }
    void cleanup()
    {
        // The browser goes first so that it starts nothing new; waiting then lets requests under
        // way finish before the next test clears and counts the posts.
        m_browser.reset();
        QVERIFY(m_service.waitIdle());
    }

    void openingAsksForTheFirstPageAndTheProvinces()
    {
        QVERIFY(openBrowser(true));
        // The fresh list, the provinces, and the page the strip reports back.
        QCOMPARE(m_service.paths(), (QStringList{kList, kProvince, kList}));
        // Index 1 is the province request. Both list requests carry the same parameters, as the
        // strip reports page 1, the page just loaded.
        QCOMPARE(m_service.posts.at(0).params, pageParams("", "", 1));
        QCOMPARE(m_service.posts.at(2).params, pageParams("", "", 1));

        QStringList items{"选择省份", "全部线路"};
        items << m_service.service()->lines().provinces();
        QStringList shown;
        for (int i = 0; i < m_browser->provinceBox->count(); ++i)
            shown << m_browser->provinceBox->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(m_browser->provinces, items);
        QCOMPARE(m_browser->cityBox->count(), 0);

        QCOMPARE(shownIds(), serviceIds("", "", 1));
        QCOMPARE(m_browser->pageCount, 300);
        QVERIFY(m_browser->pageStrip);
        QCOMPARE(m_browser->pageStrip->pageCount, 300);
        QCOMPARE(m_browser->pageStrip->selectedPage, 1);
        QVERIFY(m_browser->lastPageButton->isVisible());
        // No row is chosen after loading, so the first click on any row can only choose it, not
        // confirm it.
        QCOMPARE(m_browser->selectedIndex, -1);

        // Rows: name, a delay placeholder or measurement, the load as sent.
        const ServiceLine &first = m_browser->lineList().first();
        LineTableModel *model = m_browser->lineModel();
        QCOMPARE(model->index(0, LineTableModel::NameColumn).data().toString(), *first.name);
        QCOMPARE(model->index(0, LineTableModel::LoadColumn).data().toString(),
                 first.load->toText() + "%");
        QCOMPARE(m_browser->tableView->rowHeight(0), 50);
    }

    void provinceAsksForCitiesThenTheFreshListThenTheListAgain()
    {
        QVERIFY(openBrowser());
        m_browser->chooseProvince(provinceItem("北京"));
        QVERIFY(m_service.waitIdle());
        const QStringList paths = m_service.paths();
        // The three list requests are alike and their number is fixed here: a change that drops or
        // adds one fails the test even if the table ends up right.
        QCOMPARE(paths, (QStringList{kCity, kList, kList, kList}));
        QCOMPARE(m_service.posts.at(0).params, (QJsonObject{{"province", "北京"}}));
        for (int i = 1; i < 4; ++i)
            QCOMPARE(m_service.posts.at(i).params, pageParams("北京", "", 1));

        QCOMPARE(m_browser->chosenProvince, std::optional<QString>("北京"));
        // The choice is kept as the label "全部线路", yet the requests above carry an empty city. The
        // label is translated when the parameters are built and never reaches the service.
        QCOMPARE(m_browser->chosenCity, std::optional<QString>("全部线路"));
        QCOMPARE(m_browser->provinceBox->currentText(), "北京");
        QStringList cityItems{"选择城市", "全部线路"};
        cityItems << m_service.service()->lines().cities("北京");
        QStringList shown;
        for (int i = 0; i < m_browser->cityBox->count(); ++i)
            shown << m_browser->cityBox->itemText(i);
        QCOMPARE(shown, cityItems);
        QCOMPARE(shownIds(), serviceIds("北京", "", 1));
        QCOMPARE(m_browser->pageStrip->pageCount,
                 m_service.service()->lines().page("北京", "", 1).pageSum);

        // A city narrows the list with one fresh request (and the strip's report).
        m_service.clearPosts();
        m_browser->chooseCity(m_browser->cityBox->findText("海淀"));
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_service.paths(), (QStringList{kList, kList}));
        QCOMPARE(m_service.posts.at(0).params, pageParams("北京", "海淀", 1));
        QCOMPARE(shownIds(), serviceIds("北京", "海淀", 1));
        QCOMPARE(m_browser->pageCount, 1);

        // The leading "选择城市" names no city and changes nothing.
        m_service.clearPosts();
        m_browser->chooseCity(0);
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_service.posts.isEmpty());
        // The earlier city survives, so the filter in force still matches the rows on screen.
        QCOMPARE(m_browser->chosenCity, std::optional<QString>("海淀"));
    }

    void allLinesMeansNoFilter_data()
    {
        QTest::addColumn<QString>("province");
        QTest::addColumn<QString>("city");
        // What each list request after the last choice must carry. An empty city column means that
        // the row chooses a province only.
        QTest::addColumn<QJsonObject>("sent");
        QTest::newRow("all provinces") << "全部线路"
                                       << "" << pageParams("", "", 1);
        QTest::newRow("all cities") << "浙江"
                                    << "全部线路" << pageParams("浙江", "", 1);
        QTest::newRow("one city") << "浙江"
                                  << "宁波" << pageParams("浙江", "宁波", 1);
        // Unlike the placeholder in the city box, this one does send a request: the test demands
        // at least one list request, here without a filter.
        QTest::newRow("placeholder province") << "选择省份"
                                              << "" << pageParams("", "", 1);
    }
    void allLinesMeansNoFilter()
    {
        QFETCH(QString, province);
        QFETCH(QString, city);
        QFETCH(QJsonObject, sent);
        QVERIFY(openBrowser());
        m_browser->chooseProvince(provinceItem(province));
        QVERIFY(m_service.waitIdle());
        if (!city.isEmpty()) {
            // The province step has already asked with an empty city; left in the record, those
            // requests would fail the comparison for "宁波".
            m_service.clearPosts();
            m_browser->chooseCity(m_browser->cityBox->findText(city));
            QVERIFY(m_service.waitIdle());
        }
        const QList<QJsonObject> lists = m_service.postsTo(kList);
        QVERIFY(!lists.isEmpty());
        // Repeated requests are checked one by one, so a later one with a wrong filter cannot hide
        // behind a correct first one.
        for (const QJsonObject &params : lists)
            QCOMPARE(params, sent);
        // No refusal reached the user.
        QCOMPARE(m_notices, QStringList());
    }

    void cityWithoutProvinceAsksForBoth()
    {
        QVERIFY(openBrowser());
        m_browser->chooseProvince(provinceItem("上海"));
        QVERIFY(m_service.waitIdle());
        // A search drops the filters but leaves the city items in place.
        m_browser->searchTextField->setText("徐汇");
        m_browser->search();
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_browser->provinceBox->currentText(), "选择省份");
        QCOMPARE(m_browser->cityBox->currentText(), "选择城市");
        // Box and stored choice are reset together. The cities of "上海" remain on offer, which is
        // how a city can be picked with no province behind it.
        QVERIFY(!m_browser->chosenProvince);

        // Used here for its notices: the refusal arrives as a ShowHubMsg post, not through
        // UserNotice.
        HandOver record(m_browser.get());
        m_service.clearPosts();
        m_browser->chooseCity(m_browser->cityBox->findText("静安"));
        QVERIFY(m_service.waitIdle());
        QCOMPARE(record.notices, QStringList{"请选择省份和城市"});
        // The choice is refused before anything is sent, so the service never sees a city without
        // its province.
        QVERIFY(m_service.posts.isEmpty());
    }

    void previousAndNextMoveOnePageEach()
    {
        QVERIFY(openBrowser());
        m_browser->chooseProvince(provinceItem("广东"));
        QVERIFY(m_service.waitIdle());
        const int pages = m_browser->pageCount;
        // Two steps forward from page 1 need a third page, so a smaller catalogue stops the test
        // here instead of giving a confusing failure later.
        QVERIFY(pages >= 3);

        m_service.clearPosts();
        // On page 1 there is nothing to go back to, and the press must not send a request for page
        // 0.
        QTest::mouseClick(m_browser->lastPageButton, Qt::LeftButton);
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_service.posts.isEmpty());

        QTest::mouseClick(m_browser->nextPageButton, Qt::LeftButton);
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_browser->chosenPage, 2);
        QCOMPARE(m_browser->pageStrip->selectedPage, 2);
        QTest::mouseClick(m_browser->nextPageButton, Qt::LeftButton);
        QVERIFY(m_service.waitIdle());
        // Each step costs exactly one request with only the page changed, 2 and then 3. No second
        // request follows as it does after a fresh list.
        QCOMPARE(m_service.postsTo(kList),
                 (QList<QJsonObject>{pageParams("广东", "", 2), pageParams("广东", "", 3)}));
        QCOMPARE(m_browser->chosenPage, 3);
        QCOMPARE(m_browser->pageStrip->selectedPage, 3);
        QCOMPARE(shownIds(), serviceIds("广东", "", 3));

        m_service.clearPosts();
        QTest::mouseClick(m_browser->lastPageButton, Qt::LeftButton);
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_service.postsTo(kList), QList<QJsonObject>{pageParams("广东", "", 2)});
        QCOMPARE(m_browser->pageStrip->selectedPage, 2);
        QCOMPARE(shownIds(), serviceIds("广东", "", 2));

        // At the last page Next asks for nothing.
        m_browser->chooseCity(m_browser->cityBox->findText("深圳"));
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_browser->pageCount, 1);
        m_service.clearPosts();
        // Called directly rather than by a mouse press, so the limit is checked in the method
        // itself, whatever state the button is in.
        m_browser->nextPage();
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_service.posts.isEmpty());
        QCOMPARE(m_browser->chosenPage, 1);
    }

    void searchWithoutResultSaysSo()
    {
        QVERIFY(openBrowser());
        QVERIFY(!m_browser->emptyLabel->isVisible());
        // A keyword that matches no line: the answer is a valid empty list, which must show the
        // label, not leave the old rows standing.
        m_browser->searchTextField->setText(QStringLiteral("没有这样的线路"));
        m_browser->search();
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_browser->lineModel()->rowCount(), 0);
        QVERIFY(m_browser->emptyLabel->isVisible());
        QCOMPARE(m_browser->emptyLabel->text(), QStringLiteral("没有找到符合条件的线路"));
        // An empty keyword is not searched for; it brings the unfiltered lines back, and the label
        // has to go with them.
        m_browser->searchTextField->clear();
        m_browser->search();
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_browser->lineModel()->rowCount() > 0);
        QVERIFY(!m_browser->emptyLabel->isVisible());
    }

    void searchThenNextMovesOnlyTheStrip()
    {
        QVERIFY(openBrowser());
        m_browser->searchTextField->setText("海淀");
        // Return in the field starts the search just as calling search() does in the other tests.
        QTest::keyClick(m_browser->searchTextField, Qt::Key_Return);
        QVERIFY(m_service.waitIdle());
        // A search is a single request with the keyword alone: no province, city or page goes with
        // it, and no report from the strip follows.
        QCOMPARE(m_service.posts.size(), 1);
        QCOMPARE(m_service.posts.at(0).params, (QJsonObject{{"keyword", "海淀"}}));
        const QList<qint64> results = shownIds();
        QVERIFY(!results.isEmpty());
        for (const ServiceLine &line : m_browser->lineList())
            QCOMPARE(*line.city, "海淀");

        // A service that pages its search results: the strip moves, nothing is asked.
        m_browser->buildPageStrip(5);
        m_service.clearPosts();
        m_browser->nextPage();
        m_browser->nextPage();
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_service.posts.isEmpty());
        QCOMPARE(m_browser->pageStrip->selectedPage, 3);
        QCOMPARE(shownIds(), results);
        m_browser->previousPage();
        QCOMPARE(m_browser->pageStrip->selectedPage, 2);

        // Clearing the field brings back the first unfiltered page.
        m_service.clearPosts();
        m_browser->searchTextField->clear();
        m_browser->search();
        QVERIFY(m_service.waitIdle());
        // Only the first list request is compared, since a fresh list may be followed by the
        // strip's own report.
        QCOMPARE(m_service.postsTo(kList).first(), pageParams("", "", 1));
        QCOMPARE(shownIds(), serviceIds("", "", 1));
    }

    void manyPagesCanAllBeReached()
    {
        QVERIFY(openBrowser());
        PageStrip *strip = m_browser->pageStrip;
        // The last page has a button from the start, so page 300 is one press away although the
        // strip shows only part of the range.
        QCOMPARE(strip->buttonTitles().last(), "300");
        QTest::mouseClick(strip->buttons.last(), Qt::LeftButton);
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_service.postsTo(kList), QList<QJsonObject>{pageParams("", "", 300)});
        QCOMPARE(shownIds(), serviceIds("", "", 300));
        QCOMPARE(strip->selectedButton()->text(), "300");
        // After the jump the strip offers the pages near the end, 295 among them, so the user can
        // go on from there.
        QVERIFY(strip->buttonTitles().contains("295"));

        // Previous from the last page walks back through the window.
        m_browser->previousPage();
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_browser->chosenPage, 299);
        QCOMPARE(strip->selectedButton()->text(), "299");
        QCOMPARE(shownIds(), serviceIds("", "", 299));
    }

    void rowClicksHandTheLineOn()
    {
        QVERIFY(openBrowser());
        // Copied before the clicks, so the expected ids do not depend on what the clicks do to the
        // browser.
        const QList<ServiceLine> lines = m_browser->lineList();
        HandOver record(m_browser.get());
        clickRow(2);
        clickRow(2);
        QCOMPARE(record.posts, (QList<QPair<QString, qint64>>{{"chosen", idOf(lines[2])},
                                                              {"confirmed", idOf(lines[2])}}));
        // The confirmation above does not carry over: a click on row 3 chooses, and so does one on
        // row 4, because a confirmation needs two clicks in a row on the same line.
        record.posts.clear();
        clickRow(3);
        clickRow(4);
        QCOMPARE(record.posts, (QList<QPair<QString, qint64>>{{"chosen", idOf(lines[3])},
                                                              {"chosen", idOf(lines[4])}}));
    }

    // After the list changed, the same row holds another line: a click on it is a first click.
    void aNewListNeverTurnsAClickIntoAConfirmation_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("next page") << "next";
        QTest::newRow("province") << "province";
        QTest::newRow("search") << "search";
        // Here the line under the pointer is the same as before, yet the click must still count as
        // a first one: reloading the filters forgets the choice.
        QTest::newRow("refresh keeps the same lines") << "refresh";
    }
    void aNewListNeverTurnsAClickIntoAConfirmation()
    {
        QFETCH(QString, change);
        QVERIFY(openBrowser());
        // Prepares the risk: without the change below, the next click on row 2 would confirm.
        clickRow(2);
        if (change == "next")
            m_browser->nextPage();
        else if (change == "province")
            m_browser->chooseProvince(provinceItem("江苏"));
        else if (change == "search") {
            m_browser->searchTextField->setText("联通");
            m_browser->search();
        } else
            m_browser->reloadFilters();
        QVERIFY(m_service.waitIdle());
        // Created after the change, so the first click is not in the record and the next one must
        // be the only entry.
        HandOver record(m_browser.get());
        clickRow(2);
        QCOMPARE(record.posts.size(), 1);
        QCOMPARE(record.posts.at(0).first, "chosen");
        // Read from the new list, which proves that the click hands on the line now in the row,
        // not the one chosen before.
        QCOMPARE(record.posts.at(0).second, idOf(m_browser->lineList().at(2)));
        // The list has not changed since the last click, so confirming by a second click works
        // again.
        clickRow(2);
        QCOMPARE(record.posts.last().first, "confirmed");
    }

    // The highlight marks the row whose next click confirms: kept while the same line stays
    // there, gone when another line takes the row.
    void highlightFollowsTheClickedLine()
    {
        QVERIFY(openBrowser());
        auto highlighted = [this] {
            QList<int> rows;
            for (const QModelIndex &index : m_browser->tableView->selectionModel()->selectedRows())
                rows << index.row();
            return rows;
        };
        clickRow(2);
        QCOMPARE(highlighted(), QList<int>{2});
        // Fetches the page already on screen, so the same line returns to row 2 and keeps its
        // highlight. The next page puts another line there, and the selection must be empty.
        m_browser->fetchPage(std::nullopt, std::nullopt, m_browser->chosenPage);
        QVERIFY(m_service.waitIdle());
        QCOMPARE(highlighted(), QList<int>{2});
        m_browser->nextPage();
        QVERIFY(m_service.waitIdle());
        QCOMPARE(highlighted(), QList<int>{});
    }

    void refreshKeepsTheTableUntilTheAnswer()
    {
        QVERIFY(openBrowser());
        // Starts from page 2, since on page 1 a refresh that wrongly went back to the beginning
        // would look the same.
        m_browser->nextPage();
        QVERIFY(m_service.waitIdle());
        m_service.clearPosts();
        QTest::mouseClick(m_browser->refreshButton, Qt::LeftButton);
        // Checked before waiting for the answer: the rows must not be emptied while the request is
        // under way.
        QCOMPARE(shownIds(), serviceIds("", "", 2));
        QVERIFY(m_service.waitIdle());
        QCOMPARE(m_service.postsTo(kList), QList<QJsonObject>{pageParams("", "", 2)});
        QCOMPARE(shownIds(), serviceIds("", "", 2));
    }

    void serviceDownKeepsWhatWasShownAndRetries()
    {
        QVERIFY(openBrowser());
        // Taken while the first page is on screen, as the state that each failed request below
        // must leave untouched.
        const QList<qint64> first = serviceIds("", "", 1);
        QCOMPARE(shownIds(), first);
        m_service.service()->pause();

        // Refresh and a page button: the rows and the highlighted page stay, and the user
        // reads in Chinese that the service cannot be reached (the detail in the tooltip).
        QTest::mouseClick(m_browser->refreshButton, Qt::LeftButton);
        QVERIFY(m_service.waitIdle());
        // The page fails to load, so the strip has to return to 1; otherwise it would mark page 2
        // above the rows of page 1.
        m_browser->pageStrip->selectPage(2);
        QVERIFY(m_service.waitIdle());
        QCOMPARE(shownIds(), first);
        QCOMPARE(m_browser->pageStrip->selectedPage, 1);
        QCOMPARE(m_browser->chosenPage, 1);
        QVERIFY(m_browser->serviceBanner->isVisible());
        QCOMPARE(m_browser->serviceBanner->text(),
                 QStringLiteral("无法连接服务，请检查网络后重试"));
        // The banner is the one place for this failure. The refresh and the page press both
        // failed, and neither may add a notice or a toast.
        QVERIFY(m_notices.isEmpty());
        QVERIFY(toastMessages().isEmpty());

        // Choosing a province asks for its cities, which fails the same way.
        m_browser->chooseProvince(provinceItem("北京"));
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_notices.isEmpty());
        QCOMPARE(shownIds(), first);

        // The service answers again: the pending load completes by itself.
        QVERIFY(m_service.service()->resume());
        // The banner tries again on its own timer. Three intervals leave room for an attempt that
        // comes just before the service is ready.
        QTRY_VERIFY_WITH_TIMEOUT(!m_browser->serviceBanner->isVisible(),
                                 ServiceRetryBanner::RetryIntervalMs * 3);
        QVERIFY(m_service.waitIdle());
        // More than one item means that the real answer arrived, not just the leading placeholder.
        QVERIFY(m_browser->cityBox->count() > 1);
        QCOMPARE(shownIds(), serviceIds("北京", "", 1));
    }

    void retryButtonTriesAtOnce()
    {
        QVERIFY(openBrowser());
        m_service.service()->pause();
        m_browser->nextPage();
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_browser->serviceBanner->isVisible());
        // The page number moves only with the answer: 1 while page 2 is owed, and 2 once the retry
        // has brought its rows.
        QCOMPARE(m_browser->pageStrip->selectedPage, 1);
        QVERIFY(m_service.service()->resume());
        m_browser->serviceBanner->retryButton()->click();
        QVERIFY(m_service.waitIdle());
        // Checked straight after the press, with no allowance for the banner's own timer, so the
        // button itself has to start the request.
        QVERIFY(!m_browser->serviceBanner->isVisible());
        QCOMPARE(shownIds(), serviceIds("", "", 2));
        QCOMPARE(m_browser->pageStrip->selectedPage, 2);
        QCOMPARE(m_browser->chosenPage, 2);
    }

    void feedbackOpensTheComplaintFormForItsLine()
    {
        QVERIFY(openBrowser());
        const ServiceLine line = m_browser->lineList().at(1);
        const QModelIndex cell = m_browser->lineModel()->index(1, LineTableModel::FeedbackColumn);
        // Chooses another row than the one whose feedback is pressed, so a highlight that wrongly
        // moved to row 1 would be noticed.
        clickRow(3);
        HandOver record(m_browser.get());
        QString lineId;
        QString city;
        QSize size;
        bool opened = false;
        // The form opens in a modal session, so it is examined from a timer that can fire while
        // the session runs. The timer has to be started before the press that opens the form.
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, this, [&] {
            auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
            // The window may not be up at this tick; the timer simply tries again 20 ms later.
            if (!window)
                return;
            auto *form = qobject_cast<LineComplaintDialog *>(window->content());
            opened = form != nullptr;
            if (form) {
                // Copied out while the form is open, because the comparisons run after the session
                // has ended and cannot count on the form still being there.
                lineId = form->lineId;
                city = form->cityName->text();
            }
            size = window->size();
            // Stopped before the session ends, so no further tick can overwrite the values just
            // read.
            probe.stop();
            ModalSession::stopModal();
        });
        probe.start();
        // The row view's button, pressed with the mouse.
        const QRect rect = m_browser->tableView->visualRect(cell);
        QTest::mouseClick(m_browser->tableView->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY_WITH_TIMEOUT(opened, 5000);
        QCOMPARE(lineId, line.id->toText());
        QCOMPARE(city, *line.city);
        QCOMPARE(size, QSize(310, 260));
        // The feedback press is not a row click, and the highlight stays on the chosen line.
        QVERIFY(record.posts.isEmpty());
        auto highlighted = [this] {
            QList<int> rows;
            for (const QModelIndex &index : m_browser->tableView->selectionModel()->selectedRows())
                rows << index.row();
            return rows;
        };
        QCOMPARE(highlighted(), QList<int>{3});
        // Neither is a press beside the button in the feedback column.
        const QRect beside = m_browser->tableView->visualRect(
            m_browser->lineModel()->index(4, LineTableModel::FeedbackColumn));
        // Three pixels in from the cell's corner: inside the feedback column but clear of the
        // button, and on row 4 so that a wrongly handled click would move the highlight from row
        // 3.
        QTest::mouseClick(m_browser->tableView->viewport(), Qt::LeftButton, {},
                          beside.topLeft() + QPoint(3, 3));
        QVERIFY(record.posts.isEmpty());
        QCOMPARE(highlighted(), QList<int>{3});
    }

    void pickerConfirmsTheLastClickedLine()
    {
        m_service.clearPosts();
        LinePickerPane picker;
        picker.resize(800, 700);
        picker.show();
        QVERIFY(m_service.waitIdle());
        auto *browser = picker.browser();
        QVERIFY(browser);
        QCOMPARE(picker.contentFrame->contentView(), browser);
        QVERIFY(!browser->lineList().isEmpty());

        HandOver record(&picker);
        // Toasts are collected outside this test, so older ones have to go before the exact
        // comparison.
        clearToasts();
        // With no line chosen the button may only ask for one; a confirmation here would have no
        // line to carry.
        QTest::mouseClick(picker.confirmButton, Qt::LeftButton);
        QCOMPARE(toastMessages(), QStringList{"请选择线路"});
        QVERIFY(record.posts.isEmpty());

        const QList<ServiceLine> lines = browser->lineList();
        // Calls the browser's own method, not this class's mouse helper. Two different rows are
        // clicked, so neither counts as a second click and the later one, row 5, is what the
        // button confirms.
        browser->clickRow(1);
        browser->clickRow(5);
        // Drops the two "chosen" entries that the picker passed on, leaving the button's signals
        // alone in the record.
        record.posts.clear();
        QTest::mouseClick(picker.confirmButton, Qt::LeftButton);
        // Confirming does not use up the choice: a second press hands on the same line again.
        QTest::mouseClick(picker.confirmButton, Qt::LeftButton);
        QCOMPARE(record.posts, (QList<QPair<QString, qint64>>{{"confirmed", idOf(lines[5])},
                                                              {"confirmed", idOf(lines[5])}}));

        // The state label follows the tunnel's status changes.
        picker.stateLabel->setText("x");
        // Signalled by hand with the present status, so the label can be tested without bringing a
        // tunnel up.
        Q_EMIT VpnManager::sharedManager().statusChanged(
            VpnManager::sharedManager().connection().status());
        const int status = int(VpnManager::sharedManager().connection().status());
        QCOMPARE(picker.stateLabel->text(), LinePickerPane::stateText(status).value_or("x"));
        QCOMPARE(idOf(*picker.chosenLine), idOf(lines[5]));
    }

    void oddAnswersKeepTheViewSound()
    {
        QVERIFY(openBrowser());
        const QList<qint64> before = shownIds();
        // An answer without a list cannot be applied: the rows stay.
        const auto noList = JsonRecord::fromJson<LineListReply>(
            R"({"ret":0,"ret_data":{"page_sum":3,"now_page":"1"}})");
        QVERIFY(noList);
        // The reply parses and names 3 pages, but with the list missing none of it may be taken
        // over: the page count stays 300 along with the rows.
        m_browser->applyFreshList(*noList);
        QCOMPARE(shownIds(), before);
        QCOMPARE(m_browser->pageCount, 300);

        // No pages at all: no paging buttons.
        const auto none = JsonRecord::fromJson<LineListReply>(
            R"({"ret":0,"ret_data":{"page_sum":0,"now_page":"1","list":[]}})");
        QVERIFY(none);
        // Unlike the reply above, this one has a list, though an empty one, so it is applied and
        // clears the table.
        m_browser->applyFreshList(*none);
        QCOMPARE(m_browser->lineModel()->rowCount(), 0);
        QVERIFY(!m_browser->lastPageButton->isVisible());
        QVERIFY(!m_browser->nextPageButton->isVisible());

        // A page of nine: the strip is nine buttons wide.
        const auto nine = JsonRecord::fromJson<LineListReply>(
            R"({"ret":0,"ret_data":{"page_sum":9,"now_page":"4","list":[{"id":7,"name":"x"}]}})");
        QVERIFY(nine);
        m_browser->applyFreshList(*nine);
        QVERIFY(m_browser->lastPageButton->isVisible());
        // 9 * 35 - 5 gives 310: each further button adds 35, and the total is 5 short of nine full
        // steps.
        QCOMPARE(m_browser->pageStrip->width(), 9 * 35 - 5);
        // The page arrives as the text "4" and has to become the number 4 in both the strip and
        // the browser.
        QCOMPARE(m_browser->pageStrip->selectedPage, 4);
        QCOMPARE(m_browser->chosenPage, 4);
        QVERIFY(m_service.waitIdle());
    }

    // The road of a connection: a second click on a row, or the picker's confirm after one
    // click, makes the connection side ask for a tunnel to that line.
    void confirmedLineIsTheOneConnected_data()
    {
        QTest::addColumn<bool>("byConfirmButton");
        QTest::newRow("second click") << false;
        QTest::newRow("confirm button") << true;
    }
    void confirmedLineIsTheOneConnected()
    {
        QFETCH(bool, byConfirmButton);
        // The connection side works for a logged-in user, so this comes before the manager is
        // created and started.
        QVERIFY(m_service.login());
        ConnectionManager connection;
        connection.start();
        // Watches from before the first click, so a request sent too early would be caught by the
        // check for none below.
        QSignalSpy requested(connection.cycle(), &ConnectionCycle::connectRequested);
        // The picker's lines go to the connection, as its owner in the main window hands them.
        LinePickerPane picker;
        connect(&picker, &LinePickerPane::lineChosen, &connection, &ConnectionManager::chooseLine);
        connect(&picker, &LinePickerPane::lineConfirmed, &connection,
                &ConnectionManager::connectToLine);
        picker.resize(800, 700);
        picker.show();
        QVERIFY(m_service.waitIdle());
        auto *browser = picker.browser();
        QVERIFY(browser && browser->lineList().size() > 3);
        const ServiceLine line = browser->lineList().at(3);
        const QRect cell = browser->tableView->visualRect(
            browser->lineModel()->index(3, LineTableModel::NameColumn));
        QTest::mouseClick(browser->tableView->viewport(), Qt::LeftButton, {}, cell.center());
        // One click only chooses. A request at this point would mean that a tunnel is asked for
        // before the user has confirmed.
        QVERIFY(requested.isEmpty());
        if (byConfirmButton)
            QTest::mouseClick(picker.confirmButton, Qt::LeftButton);
        else
            QTest::mouseClick(browser->tableView->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY_WITH_TIMEOUT(!requested.isEmpty(), 5000);
        // The first argument of the request is the address of the line clicked, which ties the row
        // on screen to the tunnel asked for.
        QCOMPARE(requested.first().first().toString(), *line.ip_num);
        // The cycle is stopped before the tunnel, so it is no longer running when the connection
        // goes down.
        connection.cycle()->stopCycle();
        VpnManager::sharedManager().connection().stop();
        QVERIFY(m_service.waitIdle());
    }

    void stateTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalid") << 0 << "状态：连接不可用";
        QTest::newRow("disconnected") << 1 << "状态：连接断开";
        QTest::newRow("connecting") << 2 << "状态：正在连接";
        QTest::newRow("connected") << 3 << "状态：已连接";
        // An empty text here stands for no value: stateText gives none for 4, and the label keeps
        // what it showed before.
        QTest::newRow("reasserting keeps the text") << 4 << "";
        QTest::newRow("disconnecting") << 5 << "状态：正在断开连接";
        // A number outside the known states falls back to the same text as 0 and does not leave an
        // old state on display.
        QTest::newRow("unknown") << 9 << "状态：连接不可用";
    }
    void stateTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // value_or turns a missing text into an empty string, which is how the row for 4 can be
        // written in a plain QString column.
        QCOMPARE(LinePickerPane::stateText(status).value_or(QString()), text);
    }
};

QTEST_MAIN(tst_LineBrowser)
#include "tst_LineBrowser.moc"
