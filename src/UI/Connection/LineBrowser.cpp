/*
 * Shows exit lines in a paged table and turns the user's filter, search and page choices into line
 * requests. fetchPage, fetchFirstPage and search all go through requestLines, whose success
 * handler passes the answer to applyFreshList (rows and page strip) or applyListOnly (rows), both
 * of which rely on replaceLines. chosenPage is the page asked for and m_shownPage the page whose
 * rows are in the table; when a request gets no answer, the first is set back to the second. Two
 * timers lead to measureVisibleRows, which measures the delays of the rows in view.
 */
#include "UI/Connection/LineBrowser.h"

#include "Client/LineClient.h"
#include "Client/LoginClient.h"
#include "Network/LoginSession.h"
#include "Ping/LineLatencyCache.h"
#include "Platform/QSNotification.h"
#include "UI/Connection/LineComplaintDialog.h"
#include "UI/Connection/LineItemDelegate.h"
#include "UI/Connection/LineTableModel.h"
#include "UI/Connection/PageStrip.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/ServiceRetryBanner.h"
#include "UI/Toolkit/Theme.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Each scroll step, resize or new list restarts this delay, so a burst is measured once. Scroll
// steps 50 ms apart that end at 400 ms lead to one measurement at 550 ms.
constexpr int kVisibleMeasureDelayMs = 150;

// The line list of the page shown; nothing when the answer carries none.
std::optional<QList<ServiceLine>> listOf(const LineListReply &answer)
{
    // An empty list is still returned as a list; callers need the difference between an answer
    // with no lines and an answer without a list.
    if (!answer.ret_data || !answer.ret_data->list)
        return std::nullopt;
    return answer.ret_data->list;
}
} // namespace

LineBrowser::LineBrowser(QWidget *parent) : QWidget(parent)
{
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("LineBrowser"));
    m_visibleMeasure.setSingleShot(true);
    m_visibleMeasure.setInterval(kVisibleMeasureDelayMs);
    connect(&m_visibleMeasure, &QTimer::timeout, this, &LineBrowser::measureVisibleRows);
    // Results older than the cache's lifetime are measured again while the rows are shown.
    m_remeasure.setInterval(LineLatencyCache::DefaultLifetimeMilliseconds / 2);
    // Unlike m_visibleMeasure this timer repeats; it is started by showEvent and stopped by
    // hideEvent.
    connect(&m_remeasure, &QTimer::timeout, this, &LineBrowser::measureVisibleRows);
    build();
}

LineBrowser::~LineBrowser() = default;

const QList<ServiceLine> &LineBrowser::lineList() const
{
    // The function returns a reference, so there must be a lasting empty list to refer to while no
    // model exists.
    static const QList<ServiceLine> none;
    return m_model ? m_model->lines() : none;
}

// Creates the widgets, the model and the latency cache and connects the controls. build() calls it
// first, since the rest of the setup uses these widgets.
void LineBrowser::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 10);
    layout->setSpacing(12);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    provinceBox = new QComboBox(this);
    provinceBox->setObjectName(QStringLiteral("provinceBox"));
    provinceBox->setPlaceholderText(chooseProvinceItem());
    provinceBox->setMinimumWidth(130);
    provinceBox->setMaxVisibleItems(16);
    cityBox = new QComboBox(this);
    cityBox->setObjectName(QStringLiteral("cityBox"));
    cityBox->setPlaceholderText(chooseCityItem());
    cityBox->setMinimumWidth(130);
    cityBox->setMaxVisibleItems(16);
    searchTextField = new QLineEdit(this);
    searchTextField->setObjectName(QStringLiteral("searchTextField"));
    searchTextField->setPlaceholderText(tr("搜索线路"));
    searchTextField->setClearButtonEnabled(true);
    searchTextField->setMinimumWidth(180);
    refreshButton = new QPushButton(tr("刷新"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setCursor(Qt::PointingHandCursor);
    bar->addWidget(provinceBox);
    bar->addWidget(cityBox);
    bar->addStretch(1);
    bar->addWidget(searchTextField);
    bar->addWidget(refreshButton);
    layout->addLayout(bar);

    m_model = new LineTableModel(this);
    m_latency = new LineLatencyCache(this);
    m_model->setLatencyCache(m_latency);
    m_rowView = new LineItemDelegate(this);
    connect(m_rowView, &LineItemDelegate::feedbackPressed, this, &LineBrowser::feedbackPressed);

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableScrollView = tableView;
    tableView->setModel(m_model);
    tableView->setItemDelegate(m_rowView);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setShowGrid(false);
    tableView->setWordWrap(false);
    // Without tracking the view receives mouse moves only while a button is held down.
    tableView->setMouseTracking(true);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->verticalHeader()->hide();
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->verticalHeader()->setDefaultSectionSize(LineItemDelegate::RowHeight);
    QHeaderView *header = tableView->horizontalHeader();
    // The name column takes what the three fixed columns leave: they use 130 + 90 + 90 = 310, so a
    // viewport 700 wide gives the name 390.
    header->setSectionResizeMode(LineTableModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(LineTableModel::DelayColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(LineTableModel::LoadColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(LineTableModel::FeedbackColumn, QHeaderView::Fixed);
    header->resizeSection(LineTableModel::DelayColumn, 130);
    header->resizeSection(LineTableModel::LoadColumn, 90);
    header->resizeSection(LineTableModel::FeedbackColumn, 90);
    header->setHighlightSections(false);
    layout->addWidget(tableView, 1);
    // Over the empty table: an empty answer is a result, not a blank.
    emptyLabel = new QLabel(tr("没有找到符合条件的线路"), tableView->viewport());
    // The label is a child of the viewport and belongs to no layout, so resizeEvent and
    // replaceLines have to set its geometry.
    emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setProperty("role", QStringLiteral("muted"));
    emptyLabel->hide();
    serviceBanner = new ServiceRetryBanner(this);
    layout->addWidget(serviceBanner);

    pageButtons = new QWidget(this);
    pageButtons->setObjectName(QStringLiteral("pageButtons"));
    // The fixed height keeps the table from changing size when buildPageStrip hides the buttons
    // for zero pages.
    pageButtons->setFixedHeight(40);
    pageButtons->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 12px; }"));
    auto *pageRow = new QHBoxLayout(pageButtons);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(10);
    lastPageButton = new QPushButton(tr("上一页"), pageButtons);
    lastPageButton->setObjectName(QStringLiteral("lastPageButton"));
    nextPageButton = new QPushButton(tr("下一页"), pageButtons);
    nextPageButton->setObjectName(QStringLiteral("nextPageButton"));
    for (QPushButton *button : {lastPageButton, nextPageButton}) {
        button->setFixedSize(60, 25);
        button->setCursor(Qt::PointingHandCursor);
        ControlStyle::setBackgroundColor(button, PageStrip::normalBackgroundColor());
        ControlStyle::setCornerRadius(button, 4);
    }
    // This stretch is item 0 and lastPageButton item 1, which makes 2 the right place for the
    // strip. An item added before them would shift it.
    pageRow->addStretch(1);
    pageRow->addWidget(lastPageButton, 0, Qt::AlignVCenter);
    // The strip goes between the two buttons (index 2) when the first list arrives.
    pageRow->addWidget(nextPageButton, 0, Qt::AlignVCenter);
    pageRow->addStretch(1);
    layout->addWidget(pageButtons);

    // activated reports picks by the user only. The setCurrentIndex and clear calls elsewhere in
    // this class therefore send no request.
    connect(provinceBox, &QComboBox::activated, this, &LineBrowser::chooseProvince);
    connect(cityBox, &QComboBox::activated, this, &LineBrowser::chooseCity);
    connect(searchTextField, &QLineEdit::returnPressed, this, &LineBrowser::search);
    // The clear button of the field ends the search at once, like a search field does.
    connect(searchTextField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited is silent when code changes the text, so clearSearch() does not start a
        // search of its own.
        if (text.isEmpty())
            search();
    });
    connect(lastPageButton, &QPushButton::clicked, this, &LineBrowser::previousPage);
    connect(nextPageButton, &QPushButton::clicked, this, &LineBrowser::nextPage);
    connect(tableView, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() != LineTableModel::FeedbackColumn) {
            clickRow(index.row());
            return;
        }
        // The feedback button belongs to the row view; its press is no row click, so the
        // highlight goes back to the line the picker would connect to.
        if (selectedIndex >= 0)
            tableView->selectRow(selectedIndex);
        else
            tableView->clearSelection();
    });
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LineBrowser::scheduleVisibleMeasure);
    // New rows come in through a model reset, so a replaced page gets measured without the answer
    // handlers asking for it.
    connect(m_model, &QAbstractItemModel::modelReset, this, &LineBrowser::scheduleVisibleMeasure);
}

void LineBrowser::build()
{
    buildView();
    connect(refreshButton, &QPushButton::clicked, this, &LineBrowser::reloadFilters);
    // Filters, search, page and the clicked row belong to the account that chose them.
    connect(&LoginSession::share(), &LoginSession::sessionChanged, this, [this] {
        // A login loads page 1 without filters. The other branch sends no request.
        if (LoginSession::share().isLoggedIn())
            fetchFirstPage(std::nullopt, std::nullopt, 1);
        else
            resetForNextAccount();
    });
    ControlStyle::setTitleTextColor(lastPageButton, Qt::white);
    ControlStyle::setTitleTextColor(nextPageButton, Qt::white);
    tableScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A page of the service fits the table; longer lists (a search answers up to a hundred
    // lines) show the slim scroller so that they can be seen to go on.
    tableScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Clears the choices and the banner entries that came from them; lines are asked for again by the
// next login.
void LineBrowser::resetForNextAccount()
{
    clearSearch();
    // An empty box has no item 0, and -1 makes it show its placeholder.
    provinceBox->setCurrentIndex(provinceBox->count() > 0 ? 0 : -1);
    cities.clear();
    cityBox->clear();
    chosenProvince.reset();
    chosenCity.reset();
    // Both numbers go back together: a failed request copies m_shownPage into chosenPage and would
    // otherwise bring the earlier page number back.
    chosenPage = m_shownPage = 1;
    selectedIndex = -1;
    tableView->clearSelection();
    serviceBanner->clear(QStringLiteral("lines"));
    serviceBanner->clear(QStringLiteral("cities"));
}

void LineBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (event->spontaneous())
        return;
    // Later showings keep the rows they find. A first load that fails is repeated by the banner,
    // not by showing the widget again.
    if (!m_loaded) {
        m_loaded = true;
        fetchFirstPage(std::nullopt, std::nullopt, chosenPage);
        fetchProvinces();
    }
    scheduleVisibleMeasure();
    m_remeasure.start();
}

void LineBrowser::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Rows nobody sees need no fresh measurements.
    m_remeasure.stop();
    // A measurement still waiting for its delay is dropped as well; the next showing schedules a
    // new one.
    m_visibleMeasure.stop();
}

void LineBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (emptyLabel)
        emptyLabel->setGeometry(tableView->viewport()->rect());
    // A taller table brings rows into view that may have no measurement yet.
    scheduleVisibleMeasure();
}

// ---- pop-ups ----

void LineBrowser::fetchProvinces()
{
    // The answer, or a retry from the banner, may come after the browser has been deleted. The
    // weak pointer turns null then, and each handler tests it before using a member.
    QPointer<LineBrowser> self(this);
    LoginClient::share().fetchProvinces(
        [self](const QStringList &provinces) {
            if (!self)
                return;
            self->serviceBanner->clear(QStringLiteral("provinces"));
            // The two leading items are kept in the list too, so that a box index is also an index
            // into provinces: 0 and 1 are the leading items, 2 is the first real province.
            self->provinces = {chooseProvinceItem(), allLinesItem()};
            self->provinces << provinces;
            self->provinceBox->clear();
            self->provinceBox->addItems(self->provinces);
        },
        [self](const RequestError &error) {
            // The retry runs the whole request again, so a retry that fails ends up here once more
            // and renews the banner entry.
            if (self)
                self->serviceBanner->showFailure(QStringLiteral("provinces"), error, [self] {
                    if (self)
                        self->fetchProvinces();
                });
        });
}

void LineBrowser::chooseProvince(int index)
{
    // The index is checked against the list and not the box, because the list is what gets read
    // below.
    if (index < 0 || index >= provinces.size())
        return;
    // The field has to be emptied before the request: while it holds text, isSearchActive() makes
    // pageSelected and highlightPage do nothing.
    clearSearch();
    chosenPage = 1;
    const QString province = provinces.at(index);
    provinceBox->setCurrentIndex(index);
    chosenProvince = province;
    // A city of the previous province must not stay in the filter. cityFilterValue turns this item
    // into an empty text, which means the whole province.
    chosenCity = allLinesItem();
    if (province == chooseProvinceItem() || province == allLinesItem()) {
        // Neither item names a province: there are no cities to ask for (the service would
        // refuse the name), and the lines shown are all lines.
        cities.clear();
        cityBox->clear();
    } else {
        fetchCities();
    }
    // The lines do not wait for the cities. This answer rebuilds the page strip; the request sent
    // once the cities are in replaces the rows only.
    fetchFirstPage(chosenCity, chosenProvince, chosenPage);
}

void LineBrowser::fetchCities()
{
    // The request needs a province name; without one the user gets a notice and nothing is sent.
    if (!chosenProvince) {
        QSNotification::post(NotificationNames::ShowHubMsg, tr("请选择省份"));
        return;
    }
    QPointer<LineBrowser> self(this);
    LoginClient::share().fetchCities(
        *chosenProvince,
        [self](const QStringList &cities) {
            if (!self)
                return;
            self->serviceBanner->clear(QStringLiteral("cities"));
            // The box gets one more leading item than this list, so box index = list index + 1.
            // With cities {全部线路, A, B}, box index 2 is A, at list index 1.
            self->cities = {allLinesItem()};
            self->cities << cities;
            self->cityBox->clear();
            self->cityBox->addItem(chooseCityItem());
            self->cityBox->addItems(self->cities);
            // Reads the choice as it is when the cities arrive, not as it was when they were asked
            // for.
            self->fetchPage(self->chosenCity, self->chosenProvince, self->chosenPage);
        },
        [self](const RequestError &error) {
            if (self)
                self->serviceBanner->showFailure(QStringLiteral("cities"), error, [self] {
                    if (self)
                        self->fetchCities();
                });
        });
}

void LineBrowser::chooseCity(int index)
{
    if (QWidget *w = window()) {
        w->raise();
        w->activateWindow();
    }
    // The leading "选择城市" stands for no city: choosing it changes nothing.
    if (index < 1 || index - 1 >= cities.size())
        return;
    clearSearch();
    chosenPage = 1;
    cityBox->setCurrentIndex(index);
    chosenCity = cities.at(index - 1);
    // chosenCity has just been set, so the notice depends on the province. It can be unset here
    // because search() resets it and leaves the city items in the box.
    if (chosenProvince && chosenCity)
        fetchFirstPage(chosenCity, chosenProvince, chosenPage);
    else
        QSNotification::post(NotificationNames::ShowHubMsg, tr("请选择省份和城市"));
}

QString LineBrowser::provinceFilterValue(const std::optional<QString> &province)
{
    // No choice and both leading items all become the empty text, which stands for no province
    // filter.
    if (!province || *province == allLinesItem() || *province == chooseProvinceItem())
        return QString();
    return *province;
}

QString LineBrowser::cityFilterValue(const std::optional<QString> &province,
                                     const std::optional<QString> &city)
{
    // A city counts only together with a real province: province 全部线路 with city A gives an empty
    // text, and so does a missing city.
    if (provinceFilterValue(province).isEmpty() || !city || *city == allLinesItem())
        return QString();
    return *city;
}

// ---- search, refresh, paging ----

bool LineBrowser::isSearchActive() const
{
    // Goes by the text in the field alone, so typed text counts as a search even before Return
    // sends it.
    return searchTextField && !searchTextField->text().isEmpty();
}

void LineBrowser::clearSearch()
{
    if (searchTextField)
        searchTextField->clear();
}

void LineBrowser::search()
{
    // The search request carries the keyword and no filter, so the boxes and the stored choice are
    // reset to match the rows it brings.
    chosenPage = 1;
    provinceBox->setCurrentIndex(provinceBox->count() > 0 ? 0 : -1);
    cityBox->setCurrentIndex(cityBox->count() > 0 ? 0 : -1);
    chosenProvince.reset();
    chosenCity.reset();
    const QString keyword = searchTextField->text();
    if (keyword.isEmpty()) {
        fetchFirstPage(std::nullopt, std::nullopt, 1);
        return;
    }
    // The search asks for a fresh page strip and stays quiet when refused. Page 0 stands for no
    // page: the success handler then leaves chosenPage and m_shownPage alone.
    requestLines(
        [keyword](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().search(keyword, std::move(reply));
        },
        true, true, 0);
}

void LineBrowser::reloadFilters()
{
    // The rows stay until the fresh ones arrive, so a refresh that fails loses nothing; the
    // choice starts over, as after any new list.
    clearSearch();
    selectedIndex = -1;
    tableView->clearSelection();
    // Asks for the current page with the current filters again; the answer replaces the rows and
    // leaves the page strip as it is.
    fetchPage(chosenCity, chosenProvince, chosenPage);
}

void LineBrowser::previousPage()
{
    // During a search only the strip's own selection moves, since pageSelected ignores its signal
    // then.
    if (isSearchActive()) {
        if (pageStrip && pageStrip->selectedPage > 1)
            pageStrip->previousPage();
        return;
    }
    if (chosenPage < 2)
        return;
    const int target = chosenPage - 1;
    // Selecting a page on the strip leads to pageSelected, which sets chosenPage and sends the
    // request. Doing that here as well would ask for the page twice; only without a strip is it
    // done directly.
    if (pageStrip) {
        pageStrip->selectPage(target);
    } else {
        chosenPage = target;
        fetchPage(chosenCity, chosenProvince, chosenPage);
    }
}

void LineBrowser::nextPage()
{
    if (isSearchActive()) {
        if (pageStrip && pageStrip->selectedPage + 1 <= pageStrip->pageCount)
            pageStrip->nextPage();
        return;
    }
    // pageCount is from the latest applied answer that carried page_sum. On page 5 of 5 nothing is
    // sent; on page 4 the target is 5.
    if (chosenPage >= pageCount)
        return;
    const int target = chosenPage + 1;
    if (pageStrip) {
        pageStrip->selectPage(target);
    } else {
        chosenPage = target;
        fetchPage(chosenCity, chosenProvince, chosenPage);
    }
}

void LineBrowser::pageSelected(int index)
{
    if (isSearchActive())
        return;
    // Set before the answer is in, so a quick second press of a page button counts on from here.
    // If no answer comes, the failed handler puts the shown page back.
    chosenPage = index;
    fetchPage(chosenCity, chosenProvince, chosenPage);
}

void LineBrowser::buildPageStrip(int pages)
{
    auto *row = static_cast<QHBoxLayout *>(pageButtons->layout());
    if (pageStrip) {
        row->removeWidget(pageStrip);
        // The old strip lives on until the event loop deletes it, so it leaves the layout and the
        // pointer is cleared right away.
        pageStrip->deleteLater();
        pageStrip = nullptr;
    }
    // Zero pages hide the buttons and the strip, and the strip gets width 0 below. It is still
    // created, so pageStrip is set after every call.
    const bool shown = pages != 0;
    lastPageButton->setVisible(shown);
    nextPageButton->setVisible(shown);

    auto *strip = new PageStrip(pageButtons);
    strip->setFixedSize(pages >= 1 ? PageStrip::widthForPages(pages) : 0, PageStrip::ButtonSide);
    strip->setPageCount(pages);
    // Connected only now, so that the strip's own selection of page 1 asks for nothing.
    connect(strip, &PageStrip::pageSelected, this, &LineBrowser::pageSelected);
    strip->setVisible(shown);
    row->insertWidget(2, strip, 0, Qt::AlignVCenter);
    pageStrip = strip;
    // Gives the new strip its position now and not at the next pass of the event loop.
    pageButtons->layout()->activate();
}

// ---- requests and answers ----

void LineBrowser::fetchPage(const std::optional<QString> &city,
                            const std::optional<QString> &province, int pageNumber)
{
    // The filters become plain texts that the request captures by value. A retry from the banner
    // thus repeats the same request even if the user has changed the boxes since.
    const QString provinceText = provinceFilterValue(province);
    const QString cityText = cityFilterValue(province, city);
    requestLines(
        [provinceText, cityText, pageNumber](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().linePage(provinceText, cityText, pageNumber, std::move(reply));
        },
        false, false, pageNumber);
}

void LineBrowser::fetchFirstPage(const std::optional<QString> &city,
                                 const std::optional<QString> &province, int number)
{
    const QString provinceText = provinceFilterValue(province);
    const QString cityText = cityFilterValue(province, city);
    // Passing true for fresh is the difference from fetchPage. A changed filter can change the
    // number of pages, so the strip has to be built anew.
    requestLines(
        [provinceText, cityText, number](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().linePage(provinceText, cityText, number, std::move(reply));
        },
        true, false, number);
}

void LineBrowser::requestLines(const std::function<void(ReplyHandlers<LineListReply>)> &send,
                               bool fresh, bool quietFailures, int page)
{
    QPointer<LineBrowser> self(this);
    ReplyHandlers<LineListReply> reply;
    // Captures fresh and page by value, as the answer may come long after this call has returned.
    reply.success = [self, fresh, page](const LineListReply &answer) {
        if (!self)
            return;
        self->serviceBanner->clear(QStringLiteral("lines"));
        if (fresh)
            self->applyFreshList(answer);
        else
            self->applyListOnly(answer);
        // The asked page becomes the shown page only when the answer has a list, even an empty
        // one.
        if (page > 0 && listOf(answer)) {
            self->m_shownPage = self->chosenPage = page;
            self->highlightPage(page);
        }
    };
    // A refusal is an answer with a message from the service. A quiet request leaves this handler
    // unset, so no notice appears.
    if (!quietFailures) {
        reply.refused = [](const QString &, const QString &msg) {
            LoginClient::showStandardNotice(msg);
        };
    }
    // No answer at all is never quiet: the rows and the page shown stay, the banner says
    // why and retries the same request until the service answers.
    reply.failed = [self, send, fresh, quietFailures, page](const RequestError &e) {
        if (!self)
            return;
        // With page 2 in the table and page 3 asked for, chosenPage returns from 3 to 2 and the
        // strip marks 2 again, while the banner goes on retrying page 3.
        self->chosenPage = self->m_shownPage;
        self->highlightPage(self->m_shownPage);
        self->serviceBanner->showFailure(
            QStringLiteral("lines"), e, [self, send, fresh, quietFailures, page] {
                if (self)
                    self->requestLines(send, fresh, quietFailures, page);
            });
    };
    send(std::move(reply));
}

void LineBrowser::highlightPage(int page)
{
    // The strip shows which page the rows are; it reports nothing for this.
    if (!pageStrip || isSearchActive() || pageStrip->selectedPage == page || page < 1 ||
        page > pageStrip->pageCount)
        return;
    // Without the blocker the selection would reach pageSelected and request the page whose rows
    // are already in the table.
    const QSignalBlocker quiet(pageStrip.data());
    pageStrip->selectPage(page);
}

bool LineBrowser::replaceLines(const LineListReply &answer)
{
    const std::optional<QList<ServiceLine>> list = listOf(answer);
    if (!list) {
        qInfo() << "line list answer without a list; the table keeps its rows";
        // Returns before anything is touched: the clicked row, the empty label and pageCount stay
        // as well, and lineListReplaced is not emitted.
        return false;
    }
    emptyLabel->setGeometry(tableView->viewport()->rect());
    emptyLabel->setVisible(list->isEmpty());
    // A click counts as the second click of a line only while the same line stands in the
    // clicked row: a new list must not turn a first click into a confirmation.
    if (selectedIndex >= 0) {
        // Has to happen before setLines, as the old line is read from the model that setLines is
        // about to fill.
        const ServiceLine *before = m_model->lineAt(selectedIndex);
        // Row 2 clicked and a new list of two lines gives 2 < 2, so the choice is dropped. In a
        // longer list both id and ip must match for it to stay.
        const bool same = before && selectedIndex < list->size() &&
                          list->at(selectedIndex).id == before->id &&
                          list->at(selectedIndex).ip == before->ip;
        if (!same) {
            selectedIndex = -1;
            tableView->clearSelection();
        }
    }
    m_model->setLines(*list);
    // The reset drops the highlight; it stays on the line that is still in the clicked row.
    if (selectedIndex >= 0)
        tableView->selectRow(selectedIndex);
    // An answer without page_sum keeps the earlier count. This must be done before applyFreshList
    // builds the strip from it.
    if (answer.ret_data->page_sum)
        pageCount = int(answer.ret_data->page_sum->toInteger());
    // Receivers see the new rows and the new pageCount, but after a fresh request still the
    // previous strip, which is rebuilt once this function has returned.
    Q_EMIT lineListReplaced();
    return true;
}

void LineBrowser::applyListOnly(const LineListReply &answer)
{
    replaceLines(answer);
}

void LineBrowser::applyFreshList(const LineListReply &answer)
{
    // Without a list there is no new page count to trust, so the strip stays too.
    if (!replaceLines(answer))
        return;
    buildPageStrip(pageCount);
    bool ok = false;
    // The page number comes as text: "3" gives 3, while a missing or non-numeric value leaves ok
    // false and the strip on the page it starts with.
    const int nowPage = answer.ret_data->now_page.value_or(QString()).toInt(&ok, 10);
    if (ok && pageStrip)
        pageStrip->selectPage(nowPage);
}

// ---- rows ----

void LineBrowser::clickRow(int row)
{
    const ServiceLine *line = m_model->lineAt(row);
    if (!line)
        return;
    // The first click on row 4 stores 4 and chooses the line; the next click on row 4 confirms it.
    // The index stays, so further clicks on that row confirm again.
    if (row == selectedIndex) {
        Q_EMIT lineConfirmed(*line);
        return;
    }
    // Stored before the signal, so that a receiver reading selectedIndex finds the new row.
    selectedIndex = row;
    Q_EMIT lineChosen(*line);
}

void LineBrowser::feedbackPressed(const QModelIndex &cell)
{
    // Only the number is kept, because a model index may no longer be valid when the queued call
    // runs.
    const int row = cell.row();
    // The form runs its own modal loop: open it after the click has been handled.
    QMetaObject::invokeMethod(
        this, [this, row] { openComplaintForRow(row); }, Qt::QueuedConnection);
}

void LineBrowser::openComplaintForRow(int row)
{
    // Looked up when the queued call runs; the rows may have been replaced since the press, and
    // the row may be gone.
    const ServiceLine *line = m_model->lineAt(row);
    // One form at a time: a second press queued behind the first opens nothing.
    if (!line || m_complaintOpen)
        return;
    // Lives on the stack for the length of the modal loop and is destroyed, with the form, when
    // this function returns.
    FramelessWindow formWindow;
    auto *form = new LineComplaintDialog(&formWindow); // the window owns the form
    // The texts are copied before the loop starts, as an answer arriving during it can replace the
    // rows that line points into.
    form->lineId = line->id ? line->id->toText() : QString();
    form->cityText = line->city.value_or(QString());

    formWindow.setObjectName(QStringLiteral("LineComplaintWindow"));
    formWindow.setContent(form);
    formWindow.setContentSize(QSize(310, 260));
    formWindow.setMinimizeButtonVisible(false);
    if (QWidget *main = window()) {
        const QRect frame = main->frameGeometry();
        // Half of the 310 x 260 content size is (155, 130): a main window centred at (800, 500)
        // puts the form at (645, 370).
        formWindow.move(frame.center() - QPoint(155, 130));
    }
    // The window's close button has to end the modal loop, which closeWindow does.
    connect(&formWindow, &FramelessWindow::closeRequested, form, &LineComplaintDialog::closeWindow);
    QPointer<LineBrowser> self(this);
    // Set before the loop, because a queued second press is handled inside it.
    m_complaintOpen = true;
    ModalSession::runModalForWindow(&formWindow);
    // The loop handles other events too, so the browser may have been deleted by the time it
    // returns; no member may be used then.
    if (!self)
        return;
    m_complaintOpen = false;
    if (QWidget *main = window()) {
        main->raise();
        main->activateWindow();
    }
}

// ---- latency ----

void LineBrowser::scheduleVisibleMeasure()
{
    if (m_latency)
        m_visibleMeasure.start();
}

void LineBrowser::measureVisibleRows()
{
    // A hidden browser or an empty table has nothing to measure, and the row numbers below need at
    // least one row.
    if (!tableView || !isVisible() || m_model->rowCount() == 0)
        return;
    const int first = qMax(0, tableView->rowAt(0));
    // rowAt gives -1 where no row lies. Ten rows that end above the lower edge give -1 here, and
    // the last row, 9, is used instead.
    int last = tableView->rowAt(tableView->viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    QStringList addresses;
    for (int row = first; row <= last; ++row) {
        const ServiceLine *line = m_model->lineAt(row);
        // Lines without an address cannot be measured and are left out.
        if (line && line->ip)
            addresses << *line->ip;
    }
    m_latency->measure(addresses);
}
