// The order records pane: the account's orders of this month or of the month before, one row
// each with date, amount and order number, and a notice when the month has none.
#pragma once

#include "Network/Order.h"
#include <QWidget>

#include <QList>
#include <QString>
#include <QTimeZone>

class OrderRowWidget;
class QLabel;
class QPushButton;
class QTableWidget;

class OrderHistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderHistoryPage(QWidget *parent = nullptr);

    QPushButton *titleButton = nullptr;
    QPushButton *thisMonthButton = nullptr;
    QPushButton *lastMonthButton = nullptr;
    QTableWidget *tableScrollView = nullptr; // the table scrolls itself
    QTableWidget *tableView = nullptr;
    QPushButton *lastPage = nullptr;
    QPushButton *nextPage = nullptr;
    QWidget *emptyNotice = nullptr;
    QList<Order> orders;
    QWidget *pageButtons = nullptr;
    // "This" (this month) or "Last" (the month before).
    QString recordType = QStringLiteral("This");

    static constexpr int RowHeight = 45;

    void showThisMonth();
    void showLastMonth();
    // Asks for the first page of the month that type names ("This", else the month before).
    void fetchOrders(const QString &type);
    void styleMonthTabs();
    // The pane's close control.
    void closePane();

    int rowCount() const { return int(orders.size()); }
    int rowHeight(int) const { return RowHeight; }
    // A new row view for the order at row; the table has the one column.
    OrderRowWidget *makeRow(int column, int row) const;
    bool shouldSelectRow(int) const { return true; }

    // The purchase date of an order: "yyyy-MM-dd" in zone; a missing time shows as missing.
    static QString buyTimeText(const std::optional<qint64> &createTime,
                               const QTimeZone &zone = QTimeZone::systemTimeZone());
    static QString missingValueText() { return QStringLiteral("—"); }
    // The empty-month notice and the page strip are either fully seen (1) or not (0).
    static void setAlpha(QWidget *view, double alpha);
    static double alphaOf(const QWidget *view);

protected:
    // Each showing asks for the orders of the month shown.
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void buildViews();
    QWidget *buildMonthTabs();
    QWidget *buildRecordsCard();
    QWidget *buildTable(QWidget *card);
    QWidget *buildEmptyNotice(QWidget *card);
    QWidget *buildPageStrip();
    void reloadData();
    void showList(const QList<Order> &list);
    // A new session belongs to another login: its orders are not this one's.
    void forgetAccount();

    // Only the answer of the newest request is shown, so a late answer for the other month
    // never lands under the tab that is selected now.
    quint64 m_requestGeneration = 0;
};
