/*
 * Runs the line browser: province and city filters, a keyword search, paging, the table of lines
 * and their latency measurements. Every list request goes through requestLines, whose answer ends
 * in replaceLines; a fresh list also rebuilds the page strip, a plain one changes only the rows.
 * chosePageNumber is the page asked for and m_shownPage the page the rows belong to, and a failed
 * request falls back to the latter. selectedIndex remembers the clicked row, so that a second
 * click on it confirms the line. Answers may outlive the panel, so their handlers hold it by
 * QPointer.
 */
#include "UI/Connection/KRRightChangeIPBaseController.h"

#include "Client/LineClient.h"
#include "Client/LoginClient.h"
#include "Network/LoginSession.h"
#include "Ping/LineLatencyCache.h"
#include "Platform/QSNotification.h"
#include "UI/Connection/KRChangeIPBaseCell.h"
#include "UI/Connection/KRComplainViewController.h"
#include "UI/Connection/KRLineTableModel.h"
#include "UI/Connection/OVPagesControllerView.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/ServiceRetryBanner.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Theme.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRRightChangeIPBaseController)

namespace {
// The timer is single-shot and each start() begins the wait anew, so a burst of scroll steps leads
// to one measurement, 150 ms after the last step.
constexpr int kVisibleMeasureDelayMs = 150;

// The line list of the page shown; nothing when the answer carries none.
std::optional<QList<ServiceLine>> listOf(const LineListReply &answer)
{
    // Both the data block and the list inside it may be absent. That differs from a list that is
    // present but empty, which is a real result and clears the table.
    if (!answer.ret_data || !answer.ret_data->list)
        return std::nullopt;
    return answer.ret_data->list;
}
} // namespace

KRRightChangeIPBaseController::KRRightChangeIPBaseController(QWidget *parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("KRRightChangeIPBaseController"));
    m_visibleMeasure.setSingleShot(true);
    m_visibleMeasure.setInterval(kVisibleMeasureDelayMs);
    connect(&m_visibleMeasure, &QTimer::timeout, this,
            &KRRightChangeIPBaseController::measureVisibleRows);
    // Results older than the cache's lifetime are measured again while the rows are shown.
    m_remeasure.setInterval(LineLatencyCache::DefaultLifetimeMilliseconds / 2);
    connect(&m_remeasure, &QTimer::timeout, this,
            &KRRightChangeIPBaseController::measureVisibleRows);
}

KRRightChangeIPBaseController::~KRRightChangeIPBaseController() = default;

const QList<ServiceLine> &KRRightChangeIPBaseController::lineList() const
{
    // The function returns a reference, so it needs an empty list that lives on for calls made
    // before buildView has created the model.
    static const QList<ServiceLine> none;
    return m_model ? m_model->lines() : none;
}

void KRRightChangeIPBaseController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 10);
    layout->setSpacing(12);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    choseCountry = new QComboBox(this);
    choseCountry->setObjectName(QStringLiteral("choseCountry"));
    choseCountry->setPlaceholderText(chooseProvinceItem());
    choseCountry->setMinimumWidth(130);
    choseCountry->setMaxVisibleItems(16);
    choseCity = new QComboBox(this);
    choseCity->setObjectName(QStringLiteral("choseCity"));
    choseCity->setPlaceholderText(chooseCityItem());
    choseCity->setMinimumWidth(130);
    choseCity->setMaxVisibleItems(16);
    searchTextField = new QLineEdit(this);
    searchTextField->setObjectName(QStringLiteral("searchTextField"));
    searchTextField->setPlaceholderText(tr("搜索线路"));
    searchTextField->setClearButtonEnabled(true);
    searchTextField->setMinimumWidth(180);
    refreshButton = new QPushButton(tr("刷新"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setCursor(Qt::PointingHandCursor);
    bar->addWidget(choseCountry);
    bar->addWidget(choseCity);
    bar->addStretch(1);
    bar->addWidget(searchTextField);
    bar->addWidget(refreshButton);
    layout->addLayout(bar);

    m_model = new KRLineTableModel(this);
    m_latency = new LineLatencyCache(this);
    m_model->setLatencyCache(m_latency);
    m_rowView = new KRChangeIPBaseCell(this);
    // Feedback presses in the row view come back through this pointer to makeCompletionWithCell;
    // they do not pass through the table's clicked signal handler below.
    m_rowView->delegate = this;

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
    tableView->setMouseTracking(true);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView->verticalHeader()->hide();
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->verticalHeader()->setDefaultSectionSize(KRChangeIPBaseCell::RowHeight);
    QHeaderView *header = tableView->horizontalHeader();
    header->setSectionResizeMode(KRLineTableModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(KRLineTableModel::DelayColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(KRLineTableModel::LoadColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(KRLineTableModel::FeedbackColumn, QHeaderView::Fixed);
    header->resizeSection(KRLineTableModel::DelayColumn, 130);
    header->resizeSection(KRLineTableModel::LoadColumn, 90);
    header->resizeSection(KRLineTableModel::FeedbackColumn, 90);
    header->setHighlightSections(false);
    layout->addWidget(tableView, 1);
    // Over the empty table: an empty answer is a result, not a blank.
    emptyLabel = new QLabel(tr("没有找到符合条件的线路"), tableView->viewport());
    emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setProperty("role", QStringLiteral("muted"));
    emptyLabel->hide();
    serviceBanner = new ServiceRetryBanner(this);
    layout->addWidget(serviceBanner);

    pageBackView = new QWidget(this);
    pageBackView->setObjectName(QStringLiteral("pageBackView"));
    pageBackView->setFixedHeight(40);
    pageBackView->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 12px; }"));
    auto *pageRow = new QHBoxLayout(pageBackView);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(10);
    lastPageButton = new QPushButton(tr("上一页"), pageBackView);
    lastPageButton->setObjectName(QStringLiteral("lastPageButton"));
    nextPageButton = new QPushButton(tr("下一页"), pageBackView);
    nextPageButton->setObjectName(QStringLiteral("nextPageButton"));
    for (QPushButton *button : {lastPageButton, nextPageButton}) {
        button->setFixedSize(60, 25);
        button->setCursor(Qt::PointingHandCursor);
        ControlStyle::setBackgroundColor(button, OVPagesControllerView::normalBackgroundColor());
        ControlStyle::setCornerRadius(button, 4);
    }
    pageRow->addStretch(1);
    pageRow->addWidget(lastPageButton, 0, Qt::AlignVCenter);
    // The strip goes between the two buttons (index 2) when the first list arrives.
    pageRow->addWidget(nextPageButton, 0, Qt::AlignVCenter);
    pageRow->addStretch(1);
    layout->addWidget(pageBackView);

    // activated fires only when the user picks an item. The setCurrentIndex, clear and addItems
    // calls elsewhere in this class therefore start no requests.
    connect(choseCountry, &QComboBox::activated, this,
            &KRRightChangeIPBaseController::choseIPProvince);
    connect(choseCity, &QComboBox::activated, this, &KRRightChangeIPBaseController::choseIPCity);
    connect(searchTextField, &QLineEdit::returnPressed, this,
            &KRRightChangeIPBaseController::search);
    // The clear button of the field ends the search at once, like a search field does.
    connect(searchTextField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited is not emitted by a clear() from code, so clearSearchView can empty the field
        // without starting another search.
        if (text.isEmpty())
            search();
    });
    connect(lastPageButton, &QPushButton::clicked, this, &KRRightChangeIPBaseController::lastPage);
    connect(nextPageButton, &QPushButton::clicked, this, &KRRightChangeIPBaseController::nextPage);
    connect(tableView, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // A click in any other column counts as choosing the line. The view has by then selected
        // the clicked row, which is why the feedback case has to put the highlight back.
        if (index.column() != KRLineTableModel::FeedbackColumn) {
            shouldSelectRow(index.row());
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
            &KRRightChangeIPBaseController::scheduleVisibleMeasure);
    // A new list puts other lines on screen without any scrolling, so the reset has to schedule a
    // measurement too.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            &KRRightChangeIPBaseController::scheduleVisibleMeasure);
}

void KRRightChangeIPBaseController::viewDidLoad()
{
    buildView();
    // Neither filter is set at the start, so this asks for all lines. It is a fresh request,
    // because the page strip does not exist until its answer arrives.
    initPageViewNumberWithCity(std::nullopt, std::nullopt, chosePageNumber);
    connect(refreshButton, &QPushButton::clicked, this,
            &KRRightChangeIPBaseController::refreshLocationInfo);
    getProvinceList();
    // Filters, search, page and the clicked row belong to the account that chose them.
    connect(&LoginSession::share(), &LoginSession::sessionChanged, this, [this] {
        // A login loads the first page of all lines; a logout only resets the choices and sends
        // nothing.
        if (LoginSession::share().isLoggedIn())
            initPageViewNumberWithCity(std::nullopt, std::nullopt, 1);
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

void KRRightChangeIPBaseController::resetForNextAccount()
{
    clearSearchView();
    // Index 0 is the "choose a province" item once the provinces have arrived; before that the box
    // is empty and -1 selects nothing.
    choseCountry->setCurrentIndex(choseCountry->count() > 0 ? 0 : -1);
    cityButtonArray.clear();
    choseCity->clear();
    selectProvince.reset();
    selectCity.reset();
    // Both numbers go back together: a failed request restores chosePageNumber from m_shownPage
    // and would otherwise bring back the page of the previous account.
    chosePageNumber = m_shownPage = 1;
    selectedIndex = -1;
    tableView->clearSelection();
    serviceBanner->clear(QStringLiteral("lines"));
    serviceBanner->clear(QStringLiteral("cities"));
}

void KRRightChangeIPBaseController::viewWillAppear()
{
    // Both timers were stopped while the panel was hidden, so measuring resumes with one run soon
    // and the repeating timer after it.
    scheduleVisibleMeasure();
    m_remeasure.start();
}

void KRRightChangeIPBaseController::viewWillDisappear()
{
    // Rows nobody sees need no fresh measurements.
    m_remeasure.stop();
    // Also drops a measurement that was scheduled but has not run yet.
    m_visibleMeasure.stop();
}

void KRRightChangeIPBaseController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before buildView. The label is created after the table, so once it
    // exists the table does too. It belongs to no layout, hence the manual geometry.
    if (emptyLabel)
        emptyLabel->setGeometry(tableView->viewport()->rect());
    scheduleVisibleMeasure();
}

// ---- pop-ups ----

void KRRightChangeIPBaseController::getProvinceList()
{
    QPointer<KRRightChangeIPBaseController> self(this);
    LoginClient::share().fetchProvinces(
        [self](const QStringList &provinces) {
            if (!self)
                return;
            self->serviceBanner->clear(QStringLiteral("provinces"));
            // The two leading items are part of the array, so an index in the box is also the
            // index in provinceButtonArray; choseIPProvince relies on that.
            self->provinceButtonArray = {chooseProvinceItem(), allLinesItem()};
            self->provinceButtonArray << provinces;
            self->choseCountry->clear();
            self->choseCountry->addItems(self->provinceButtonArray);
        },
        [self](const RequestError &error) {
            // Each kind of request has its own key in the banner, so a success clears only its own
            // failure. The retry tests self again because it runs at some later time.
            if (self)
                self->serviceBanner->showFailure(QStringLiteral("provinces"), error, [self] {
                    if (self)
                        self->getProvinceList();
                });
        });
}

void KRRightChangeIPBaseController::choseIPProvince(int index)
{
    if (index < 0 || index >= provinceButtonArray.size())
        return;
    // A leftover keyword would keep isSearchActive true, and the paging buttons would then not
    // load pages of the chosen province.
    clearSearchView();
    chosePageNumber = 1;
    const QString province = provinceButtonArray.at(index);
    choseCountry->setCurrentIndex(index);
    selectProvince = province;
    // A new province starts with all its cities: cityFilterValue turns this item into an empty
    // filter, and the city of the previous province is forgotten.
    selectCity = allLinesItem();
    if (province == chooseProvinceItem() || province == allLinesItem()) {
        // Neither item names a province: there are no cities to ask for (the service would
        // refuse the name), and the lines shown are all lines.
        cityButtonArray.clear();
        choseCity->clear();
    } else {
        // The list is requested right below without waiting for the cities; when they arrive,
        // getCityList asks for the lines once more.
        getCityList();
    }
    initPageViewNumberWithCity(selectCity, selectProvince, chosePageNumber);
}

void KRRightChangeIPBaseController::getCityList()
{
    if (!selectProvince) {
        QSNotification::post(NotificationNames::ShowHubMsg, tr("请选择省份"));
        return;
    }
    QPointer<KRRightChangeIPBaseController> self(this);
    LoginClient::share().fetchCities(
        *selectProvince,
        [self](const QStringList &cities) {
            if (!self)
                return;
            self->serviceBanner->clear(QStringLiteral("cities"));
            self->cityButtonArray = {allLinesItem()};
            self->cityButtonArray << cities;
            self->choseCity->clear();
            self->choseCity->addItem(chooseCityItem());
            self->choseCity->addItems(self->cityButtonArray);
            // Uses the filters and page in force when the answer arrives, not those at the time
            // the cities were asked for. Only the rows are replaced; the strip stays.
            self->getVPNLineWithCity(self->selectCity, self->selectProvince, self->chosePageNumber);
        },
        [self](const RequestError &error) {
            if (self)
                self->serviceBanner->showFailure(QStringLiteral("cities"), error, [self] {
                    if (self)
                        self->getCityList();
                });
        });
}

void KRRightChangeIPBaseController::choseIPCity(int index)
{
    // Runs before the index is checked, so the window comes to the front even for a choice that
    // changes nothing.
    if (QWidget *w = window()) {
        w->raise();
        w->activateWindow();
    }
    // The leading "选择城市" stands for no city: choosing it changes nothing.
    if (index < 1 || index - 1 >= cityButtonArray.size())
        return;
    clearSearchView();
    chosePageNumber = 1;
    choseCity->setCurrentIndex(index);
    // The box has one more leading item than the array. With the box holding the prompt, all
    // lines, A and B, index 2 is A, which is entry 1 of cityButtonArray.
    selectCity = cityButtonArray.at(index - 1);
    if (selectProvince && selectCity)
        initPageViewNumberWithCity(selectCity, selectProvince, chosePageNumber);
    else
        QSNotification::post(NotificationNames::ShowHubMsg, tr("请选择省份和城市"));
}

QString KRRightChangeIPBaseController::provinceFilterValue(const std::optional<QString> &province)
{
    // An empty string means no province filter; no choice at all and the two leading items of the
    // box all lead to it.
    if (!province || *province == allLinesItem() || *province == chooseProvinceItem())
        return QString();
    return *province;
}

QString KRRightChangeIPBaseController::cityFilterValue(const std::optional<QString> &province,
                                                       const std::optional<QString> &city)
{
    // A city counts only under a real province, so a city left over beside "all lines" has no
    // effect. The prompt item needs no test here, since choseIPCity does not store it.
    if (provinceFilterValue(province).isEmpty() || !city || *city == allLinesItem())
        return QString();
    return *city;
}

// ---- search, refresh, paging ----

bool KRRightChangeIPBaseController::isSearchActive() const
{
    // Goes by the text in the field, so a keyword that is typed but not yet sent counts as well.
    // Paging and the highlighting of pages depend on this answer.
    return searchTextField && !searchTextField->text().isEmpty();
}

void KRRightChangeIPBaseController::clearSearchView()
{
    if (searchTextField)
        searchTextField->clear();
}

void KRRightChangeIPBaseController::search()
{
    chosePageNumber = 1;
    // A search covers all lines, so the filters are dropped. The boxes return to their first item,
    // or to none while they are empty.
    choseCountry->setCurrentIndex(choseCountry->count() > 0 ? 0 : -1);
    choseCity->setCurrentIndex(choseCity->count() > 0 ? 0 : -1);
    selectProvince.reset();
    selectCity.reset();
    const QString keyword = searchTextField->text();
    // Ending a search loads page 1 of all lines, because the earlier filters are gone by now.
    if (keyword.isEmpty()) {
        initPageViewNumberWithCity(std::nullopt, std::nullopt, 1);
        return;
    }
    // Asks for a fresh list with page 0, which means that no page number is recorded. A refusal of
    // the search shows no notice, but a request without an answer still reaches the banner.
    requestLines(
        [keyword](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().search(keyword, std::move(reply));
        },
        true, true, 0);
}

void KRRightChangeIPBaseController::refreshLocationInfo()
{
    // The rows stay until the fresh ones arrive, so a refresh that fails loses nothing; the
    // choice starts over, as after any new list.
    clearSearchView();
    selectedIndex = -1;
    tableView->clearSelection();
    // Keeps the filters and the page, and as a plain request leaves the page strip as it is.
    getVPNLineWithCity(selectCity, selectProvince, chosePageNumber);
}

void KRRightChangeIPBaseController::lastPage()
{
    // During a search only the strip moves, since selectPageIndexWithIndex ignores what it reports
    // while a keyword is present.
    if (isSearchActive()) {
        if (pageControllerView && pageControllerView->selectIndex > 1)
            pageControllerView->lastPage();
        return;
    }
    if (chosePageNumber < 2)
        return;
    const int target = chosePageNumber - 1;
    // With a strip, the selection comes back through selectPageIndexWithIndex, which sets
    // chosePageNumber and sends the request. Doing both here as well would load the page twice.
    if (pageControllerView) {
        pageControllerView->selectPageButtonWithIndex(target);
    } else {
        chosePageNumber = target;
        getVPNLineWithCity(selectCity, selectProvince, chosePageNumber);
    }
}

void KRRightChangeIPBaseController::nextPage()
{
    if (isSearchActive()) {
        if (pageControllerView && pageControllerView->selectIndex + 1 <= pageControllerView->maxNum)
            pageControllerView->nextPage();
        return;
    }
    // maxPageNumber comes from the last answer that named a page count, so the last page known is
    // where this stops.
    if (chosePageNumber >= maxPageNumber)
        return;
    const int target = chosePageNumber + 1;
    if (pageControllerView) {
        pageControllerView->selectPageButtonWithIndex(target);
    } else {
        chosePageNumber = target;
        getVPNLineWithCity(selectCity, selectProvince, chosePageNumber);
    }
}

void KRRightChangeIPBaseController::selectPageIndexWithIndex(int index)
{
    if (isSearchActive())
        return;
    // Set before the answer is in; requestLines puts it back to m_shownPage if the service does
    // not answer.
    chosePageNumber = index;
    getVPNLineWithCity(selectCity, selectProvince, chosePageNumber);
}

void KRRightChangeIPBaseController::initPageViewWithIndexPage(int pages)
{
    auto *row = static_cast<QHBoxLayout *>(pageBackView->layout());
    if (pageControllerView) {
        // deleteLater leaves the old strip alive until control returns to the event loop, so it is
        // taken out of the row now and does not share the space with its successor.
        row->removeWidget(pageControllerView);
        pageControllerView->deleteLater();
        pageControllerView = nullptr;
    }
    // With 0 pages the buttons and the strip are hidden, but a strip of width 0 is still created,
    // so pageControllerView is set after every call.
    const bool shown = pages != 0;
    lastPageButton->setVisible(shown);
    nextPageButton->setVisible(shown);

    auto *strip = new OVPagesControllerView(pageBackView);
    strip->setFixedSize(pages >= 1 ? OVPagesControllerView::widthForPages(pages) : 0,
                        OVPagesControllerView::ButtonSide);
    strip->initPageButtonWithNum(pages);
    // Set only now, so that the strip's own selection of page 1 is not reported.
    strip->delegate = this;
    strip->setVisible(shown);
    row->insertWidget(2, strip, 0, Qt::AlignVCenter);
    pageControllerView = strip;
    pageBackView->layout()->activate();
}

// ---- requests and answers ----

void KRRightChangeIPBaseController::getVPNLineWithCity(const std::optional<QString> &city,
                                                       const std::optional<QString> &province,
                                                       int pageNumber)
{
    // The filter texts are worked out now and captured by value, so a retry repeats this very
    // request even if other filters have been chosen since.
    const QString provinceText = provinceFilterValue(province);
    const QString cityText = cityFilterValue(province, city);
    requestLines(
        [provinceText, cityText, pageNumber](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().linePage(provinceText, cityText, pageNumber, std::move(reply));
        },
        false, false, pageNumber);
}

void KRRightChangeIPBaseController::initPageViewNumberWithCity(
    const std::optional<QString> &city, const std::optional<QString> &province, int number)
{
    const QString provinceText = provinceFilterValue(province);
    const QString cityText = cityFilterValue(province, city);
    // Differs from getVPNLineWithCity only in the fresh flag: the answer also rebuilds the page
    // strip, as needed when a changed filter can change the number of pages.
    requestLines(
        [provinceText, cityText, number](ReplyHandlers<LineListReply> reply) {
            LineClient::shared().linePage(provinceText, cityText, number, std::move(reply));
        },
        true, false, number);
}

// The common path of all list requests. send receives the handlers and starts the call; it is kept
// as a function so that the banner can run it again. fresh chooses between rebuilding the strip
// and changing only the rows, quietFailures silences refusals, and a page above 0 is recorded once
// its list has arrived.
void KRRightChangeIPBaseController::requestLines(
    const std::function<void(ReplyHandlers<LineListReply>)> &send, bool fresh, bool quietFailures,
    int page)
{
    QPointer<KRRightChangeIPBaseController> self(this);
    ReplyHandlers<LineListReply> reply;
    reply.success = [self, fresh, page](const LineListReply &answer) {
        if (!self)
            return;
        self->serviceBanner->clear(QStringLiteral("lines"));
        if (fresh)
            self->applyFreshList(answer);
        else
            self->applyListOnly(answer);
        // An answer without a list leaves the old rows in place, so the page number must not move
        // on either.
        if (page > 0 && listOf(answer)) {
            self->m_shownPage = self->chosePageNumber = page;
            self->highlightPage(page);
        }
    };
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
        // Suppose page 2 is shown and page 3 was pressed: chosePageNumber is already 3 and goes
        // back to 2, as does the highlight. The banner's retry still asks for page 3, and its
        // success sets both numbers to 3.
        self->chosePageNumber = self->m_shownPage;
        self->highlightPage(self->m_shownPage);
        self->serviceBanner->showFailure(
            QStringLiteral("lines"), e, [self, send, fresh, quietFailures, page] {
                if (self)
                    self->requestLines(send, fresh, quietFailures, page);
            });
    };
    send(std::move(reply));
}

void KRRightChangeIPBaseController::highlightPage(int page)
{
    // The strip shows which page the rows are; it reports nothing for this.
    if (!pageControllerView || isSearchActive() || pageControllerView->selectIndex == page ||
        page < 1 || page > pageControllerView->maxNum)
        return;
    // Selecting a page is normally reported to the delegate, which would request the same page
    // again. The delegate is taken away for this one call and then put back.
    OVPagesControllerViewDelegate *reported = pageControllerView->delegate;
    pageControllerView->delegate = nullptr;
    pageControllerView->selectPageButtonWithIndex(page);
    pageControllerView->delegate = reported;
}

bool KRRightChangeIPBaseController::replaceLines(const LineListReply &answer)
{
    const std::optional<QList<ServiceLine>> list = listOf(answer);
    // Returns false before anything is touched, so applyFreshList knows not to rebuild the strip.
    if (!list) {
        qInfo() << "line list answer without a list; the table keeps its rows";
        return false;
    }
    emptyLabel->setGeometry(tableView->viewport()->rect());
    // Set on each new list, so the label also disappears again once there are lines to show.
    emptyLabel->setVisible(list->isEmpty());
    // A click counts as the second click of a line only while the same line stands in the
    // clicked row: a new list must not turn a first click into a confirmation.
    if (selectedIndex >= 0) {
        // Must run before setLines, while the model still holds the old line. If row 5 was clicked
        // and the new list has 3 lines, or another line stands in row 5, the choice is dropped and
        // the next click is a first click again.
        const ServiceLine *before = m_model->lineAt(selectedIndex);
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
    // An answer without a page count keeps the previous maximum.
    if (answer.ret_data->page_sum)
        maxPageNumber = int(answer.ret_data->page_sum->toInteger());
    // Emitted last, so a listener finds the new rows, the selection and the page count already in
    // place.
    Q_EMIT lineListReplaced();
    return true;
}

void KRRightChangeIPBaseController::applyListOnly(const LineListReply &answer)
{
    replaceLines(answer);
}

void KRRightChangeIPBaseController::applyFreshList(const LineListReply &answer)
{
    // replaceLines comes first because it updates maxPageNumber, from which the strip is then
    // built.
    if (!replaceLines(answer))
        return;
    initPageViewWithIndexPage(maxPageNumber);
    bool ok = false;
    // The page number arrives as decimal text. If it is missing or not a number, ok stays false
    // and the strip keeps the page it selected when it was built.
    const int nowPage = answer.ret_data->now_page.value_or(QString()).toInt(&ok, 10);
    if (ok && pageControllerView)
        pageControllerView->selectPageButtonWithIndex(nowPage);
}

// ---- rows ----

void KRRightChangeIPBaseController::shouldSelectRow(int row)
{
    const ServiceLine *line = m_model->lineAt(row);
    if (!line)
        return;
    // Copies the line into the variant, so what is posted does not depend on the model keeping
    // this row.
    const QVariant info = QVariant::fromValue(*line);
    // The first click on a row announces the choice and a second click on the same row confirms
    // it, however much time lies between the two. Clicking another row starts over with that one.
    if (row == selectedIndex) {
        QSNotification::post(NotificationNames::ConfirmChoseIPNoti, info);
        return;
    }
    selectedIndex = row;
    QSNotification::post(NotificationNames::ChoseIPNoti, info);
    QSNotification::post(NotificationNames::ChoseIPName, info);
}

void KRRightChangeIPBaseController::makeCompletionWithCell(const QModelIndex &cell)
{
    // Only the row number is carried into the queued call, because a model index loses its
    // validity when the model is reset. openComplaintForRow looks the line up again and gives up
    // if the row no longer exists.
    const int row = cell.row();
    // The form runs its own modal loop: open it after the click has been handled.
    QMetaObject::invokeMethod(
        this, [this, row] { openComplaintForRow(row); }, Qt::QueuedConnection);
}

void KRRightChangeIPBaseController::openComplaintForRow(int row)
{
    const ServiceLine *line = m_model->lineAt(row);
    // One form at a time: a second press queued behind the first opens nothing.
    if (!line || m_complaintOpen)
        return;
    auto *form =
        Storyboard::named(QStringLiteral("Main"))
            .instantiateAs<KRComplainViewController>(QStringLiteral("KRComplainViewController"));
    if (!form)
        return;
    // Everything needed from the line is copied into the form here. A new list may replace the
    // rows while the modal loop runs, so the pointer must not be used after that point.
    form->lineID = line->id ? line->id->toText() : QString();
    form->cityNameString = line->city.value_or(QString());

    // The window lives on the stack and owns the form, so both are gone when this function
    // returns, after the modal loop has ended.
    FramelessWindow formWindow;
    formWindow.setObjectName(QStringLiteral("KRComplainWindow"));
    formWindow.setContentViewController(form); // the window owns the form from here
    formWindow.setContentSize(QSize(310, 260));
    formWindow.setMinimizeButtonVisible(false);
    if (QWidget *main = window()) {
        const QRect frame = main->frameGeometry();
        // Half of 310 by 260, which centres the form on the main window: with that centre at (800,
        // 500), the form's corner goes to (645, 370).
        formWindow.move(frame.center() - QPoint(155, 130));
    }
    connect(&formWindow, &FramelessWindow::closeRequested, form,
            &KRComplainViewController::closeWindow);
    QPointer<KRRightChangeIPBaseController> self(this);
    // Set before the loop starts, because queued presses are delivered while it runs and must find
    // the flag set.
    m_complaintOpen = true;
    ModalSession::runModalForWindow(&formWindow);
    // The panel can be destroyed while the form is open; after that neither the flag nor window()
    // may be touched.
    if (!self)
        return;
    m_complaintOpen = false;
    if (QWidget *main = window()) {
        main->raise();
        main->activateWindow();
    }
}

// ---- latency ----

void KRRightChangeIPBaseController::scheduleVisibleMeasure()
{
    // There is no cache before buildView, and a resize may come earlier than that.
    if (m_latency)
        m_visibleMeasure.start();
}

void KRRightChangeIPBaseController::measureVisibleRows()
{
    if (!tableView || !isVisible() || m_model->rowCount() == 0)
        return;
    // rowAt gives -1 where there is no row. If five rows leave the lower part of the table empty,
    // the bottom edge gives -1 and last becomes 4, the final row. A partly visible row at either
    // edge is included.
    const int first = qMax(0, tableView->rowAt(0));
    int last = tableView->rowAt(tableView->viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    QStringList addresses;
    for (int row = first; row <= last; ++row) {
        const ServiceLine *line = m_model->lineAt(row);
        // Lines without an address cannot be measured and are left out of the batch.
        if (line && line->ip)
            addresses << *line->ip;
    }
    m_latency->measure(addresses);
}
