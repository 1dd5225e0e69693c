// The line browser: the service's exit lines page by page in a table, filtered by province
// and city, searched by keyword, with measured delays; a click hands a line to the connection
// side and a row's feedback button opens the complaint form.
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/LineListReply.h"
#include "Network/ServiceLine.h"
#include "UI/Connection/KRConnectLineTableViewCellDelegate.h"
#include "UI/Connection/OVPagesControllerViewDelegate.h"
#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class KRChangeIPBaseCell;
class KRLineTableModel;
class LineLatencyCache;
class OVPagesControllerView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ServiceRetryBanner;

class KRRightChangeIPBaseController : public ViewController,
                                      public OVPagesControllerViewDelegate,
                                      public KRConnectLineTableViewCellDelegate
{
    Q_OBJECT
public:
    // The filter value that stands for no filter, and the pop-ups' leading items.
    static QString allLinesItem() { return tr("全部线路"); }
    static QString chooseProvinceItem() { return tr("选择省份"); }
    static QString chooseCityItem() { return tr("选择城市"); }

    explicit KRRightChangeIPBaseController(QWidget *parent = nullptr);
    ~KRRightChangeIPBaseController() override;

    QComboBox *choseCountry = nullptr;
    QComboBox *choseCity = nullptr;
    QPushButton *refreshButton = nullptr;
    QLineEdit *searchTextField = nullptr;
    QTableView *tableView = nullptr;
    QTableView *tableScrollView = nullptr; // the table is its own scroll view
    QPushButton *lastPageButton = nullptr;
    QPushButton *nextPageButton = nullptr;
    QWidget *pageBackView = nullptr;
    // Says that the lines could not be loaded and retries until the service answers.
    ServiceRetryBanner *serviceBanner = nullptr;
    // Says that the answer holds no line (a search without result).
    QLabel *emptyLabel = nullptr;
    int selectedIndex = -1;
    QStringList provinceButtonArray;
    QStringList cityButtonArray;
    std::optional<QString> selectProvince;
    std::optional<QString> selectCity;
    int chosePageNumber = 1;
    int maxPageNumber = 1;
    QPointer<OVPagesControllerView> pageControllerView;

    // The lines of the page shown, in the service's order.
    const QList<ServiceLine> &lineList() const;
    KRLineTableModel *lineModel() const { return m_model; }
    LineLatencyCache *latencyCache() const { return m_latency; }

    // The pop-ups (by item index, as the user picks them).
    void choseIPProvince(int index);
    void choseIPCity(int index);
    void getProvinceList();
    void getCityList();
    // The search field's action: the keyword, or the first unfiltered page when it is empty.
    void search();
    void refreshLocationInfo();
    void lastPage();
    void nextPage();
    void selectPageIndexWithIndex(int index) override;
    void initPageViewWithIndexPage(int pages);
    // Requests a page; its answer replaces the list only.
    void getVPNLineWithCity(const std::optional<QString> &city,
                            const std::optional<QString> &province, int pageNumber);
    // Requests a page; its answer replaces the list and rebuilds the page strip.
    void initPageViewNumberWithCity(const std::optional<QString> &city,
                                    const std::optional<QString> &province, int number);
    // A click on row: the first click chooses the line, a second click on it confirms it.
    void shouldSelectRow(int row);
    void makeCompletionWithCell(const QModelIndex &cell) override;
    void clearSearchView();
    // Back to the unfiltered first page with nothing chosen (after a logout).
    void resetForNextAccount();

    // Whether a keyword search is shown (the search field is not empty).
    bool isSearchActive() const;
    // The texts the line list operation sends for the filters.
    static QString provinceFilterValue(const std::optional<QString> &province);
    static QString cityFilterValue(const std::optional<QString> &province,
                                   const std::optional<QString> &city);

    // Applies an answer as the fresh-list and as the list-only handler do.
    void applyFreshList(const LineListReply &answer);
    void applyListOnly(const LineListReply &answer);

Q_SIGNALS:
    // The rows have been replaced by an answer (for the screens and tests that wait on it).
    void lineListReplaced();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildView();
    // Replaces the rows; false when the answer carries no list to apply.
    bool replaceLines(const LineListReply &answer);
    // Sends a line request through send; its answer replaces the list (and with fresh the
    // page strip too). page: the page asked for (0 for a search), highlighted once it shows.
    void requestLines(const std::function<void(ReplyHandlers<LineListReply>)> &send, bool fresh,
                      bool quietFailures, int page);
    void highlightPage(int page);
    void measureVisibleRows();
    void scheduleVisibleMeasure();
    void openComplaintForRow(int row);

    KRLineTableModel *m_model = nullptr;
    KRChangeIPBaseCell *m_rowView = nullptr;
    LineLatencyCache *m_latency = nullptr;
    QTimer m_visibleMeasure;
    QTimer m_remeasure;
    bool m_complaintOpen = false;
    // The page whose rows the table shows.
    int m_shownPage = 1;
};
