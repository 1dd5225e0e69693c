// The line browser: the service's exit lines page by page in a table, filtered by province
// and city, searched by keyword, with measured delays; a click hands a line to the connection
// side and a row's feedback button opens the complaint form.
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/LineListReply.h"
#include "Network/ServiceLine.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LineItemDelegate;
class LineTableModel;
class LineLatencyCache;
class PageStrip;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ServiceRetryBanner;

class LineBrowser : public QWidget
{
    Q_OBJECT
public:
    // The filter value that stands for no filter, and the pop-ups' leading items.
    static QString allLinesItem() { return tr("全部线路"); }
    static QString chooseProvinceItem() { return tr("选择省份"); }
    static QString chooseCityItem() { return tr("选择城市"); }

    explicit LineBrowser(QWidget *parent = nullptr);
    ~LineBrowser() override;

    QComboBox *provinceBox = nullptr;
    QComboBox *cityBox = nullptr;
    QPushButton *refreshButton = nullptr;
    QLineEdit *searchTextField = nullptr;
    QTableView *tableView = nullptr;
    QTableView *tableScrollView = nullptr; // the table is its own scroll view
    QPushButton *lastPageButton = nullptr;
    QPushButton *nextPageButton = nullptr;
    QWidget *pageButtons = nullptr;
    // Says that the lines could not be loaded and retries until the service answers.
    ServiceRetryBanner *serviceBanner = nullptr;
    // Says that the answer holds no line (a search without result).
    QLabel *emptyLabel = nullptr;
    int selectedIndex = -1;
    QStringList provinces;
    QStringList cities;
    std::optional<QString> chosenProvince;
    std::optional<QString> chosenCity;
    int chosenPage = 1;
    int pageCount = 1;
    QPointer<PageStrip> pageStrip;

    // The lines of the page shown, in the service's order.
    const QList<ServiceLine> &lineList() const;
    LineTableModel *lineModel() const { return m_model; }
    LineLatencyCache *latencyCache() const { return m_latency; }

    // The pop-ups (by item index, as the user picks them).
    void chooseProvince(int index);
    void chooseCity(int index);
    void fetchProvinces();
    void fetchCities();
    // The search field's action: the keyword, or the first unfiltered page when it is empty.
    void search();
    void reloadFilters();
    void previousPage();
    void nextPage();
    // The page strip selected page index: its rows are asked for.
    void pageSelected(int index);
    void buildPageStrip(int pages);
    // Requests a page; its answer replaces the list only.
    void fetchPage(const std::optional<QString> &city, const std::optional<QString> &province,
                   int pageNumber);
    // Requests a page; its answer replaces the list and rebuilds the page strip.
    void fetchFirstPage(const std::optional<QString> &city, const std::optional<QString> &province,
                        int number);
    // A click on row: the first click chooses the line, a second click on it confirms it.
    void clickRow(int row);
    // The feedback button of a row was pressed: the complaint form opens for its line.
    void feedbackPressed(const QModelIndex &cell);
    void clearSearch();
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
    // The first click on a line's row chose it; a second click on it confirmed it.
    void lineChosen(const ServiceLine &line);
    void lineConfirmed(const ServiceLine &line);

protected:
    // The first showing asks for the first page and the provinces; while shown, the visible
    // rows are measured.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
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

    LineTableModel *m_model = nullptr;
    LineItemDelegate *m_rowView = nullptr;
    LineLatencyCache *m_latency = nullptr;
    QTimer m_visibleMeasure;
    QTimer m_remeasure;
    bool m_complaintOpen = false;
    bool m_loaded = false; // the first page and the provinces were asked for
    // The page whose rows the table shows.
    int m_shownPage = 1;
};
