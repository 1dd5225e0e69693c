/*
 * Builds a page with two tabs, a one-row placeholder table and a pair of paging buttons. Choosing
 * a tab goes through buttonSelectStyleWithBtn, which recolours both tabs, records listType and
 * calls getUseRecordData; appearing calls it as well. The paging buttons only move chosePageNumber
 * within its limits.
 */
#include "UI/Connection/KRRightChangeIPAdvanceController.h"

#include "Network/NetRequestCenter.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Connection/KRChangeIPBaseCell.h"
#include "UI/Connection/KRChangeIPUnshowDetailCell.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

KR_STORYBOARD_SCREEN("Main", KRRightChangeIPAdvanceController)

namespace {
// The page's list: always one empty row, until the service's lists can be shown.
class PlaceholderRows : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A table has no child rows, so a valid parent gets 0; the same holds for the columns.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
};
} // namespace

KRRightChangeIPAdvanceController::KRRightChangeIPAdvanceController(QWidget *parent)
    : KRViewController(parent)
{
    setObjectName(QStringLiteral("KRRightChangeIPAdvanceController"));
}

void KRRightChangeIPAdvanceController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 10);
    auto *tabs = new QHBoxLayout;
    mycollectionBtn = new QPushButton(QStringLiteral("我的收藏"), this);
    mycollectionBtn->setObjectName(QStringLiteral("mycollectionBtn"));
    useRecord = new QPushButton(QStringLiteral("使用记录"), this);
    useRecord->setObjectName(QStringLiteral("useRecord"));
    tabs->addWidget(mycollectionBtn);
    tabs->addWidget(useRecord);
    tabs->addStretch(1);
    layout->addLayout(tabs);

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    // The view does not take ownership of a model or a delegate, so both get the table as parent
    // and are deleted along with it.
    tableView->setModel(new PlaceholderRows(tableView));
    tableView->setItemDelegate(new KRChangeIPUnshowDetailCell(tableView));
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->hide();
    // The model has a single column, so stretching the last section makes it fill the whole width.
    tableView->horizontalHeader()->setStretchLastSection(true);
    // This sets the row height: a table view asks the delegate's sizeHint only when rows are
    // resized to their contents. Both use RowHeight, so the two agree.
    tableView->verticalHeader()->setDefaultSectionSize(KRChangeIPBaseCell::RowHeight);
    tableView->setShowGrid(false);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tableView, 1);

    auto *paging = new QHBoxLayout;
    lastPageButton = new QPushButton(QStringLiteral("上一页"), this);
    lastPageButton->setObjectName(QStringLiteral("lastPageButton"));
    nestPageButton = new QPushButton(QStringLiteral("下一页"), this);
    nestPageButton->setObjectName(QStringLiteral("nestPageButton"));
    paging->addStretch(1);
    paging->addWidget(lastPageButton);
    paging->addWidget(nestPageButton);
    paging->addStretch(1);
    layout->addLayout(paging);

    connect(mycollectionBtn, &QPushButton::clicked, this,
            &KRRightChangeIPAdvanceController::myCollection);
    connect(useRecord, &QPushButton::clicked, this,
            &KRRightChangeIPAdvanceController::useRecordTab);
    connect(lastPageButton, &QPushButton::clicked, this,
            &KRRightChangeIPAdvanceController::lastPage);
    connect(nestPageButton, &QPushButton::clicked, this,
            &KRRightChangeIPAdvanceController::nestPage);
}

void KRRightChangeIPAdvanceController::viewDidLoad()
{
    buildView();
    // White goes on all four buttons first, because the tab selection that follows sets black text
    // on a white background for the chosen tab. The other way round, that tab would end up white
    // on white.
    for (QPushButton *button : {mycollectionBtn, useRecord, lastPageButton, nestPageButton})
        ControlStyle::setTitleTextColor(button, Qt::white);
    // Selecting the first tab also sends a request, so the buttons and the table must exist by
    // now.
    buttonSelectStyleWithBtn(mycollectionBtn);
}

void KRRightChangeIPAdvanceController::viewWillAppear()
{
    getUseRecordData();
}

void KRRightChangeIPAdvanceController::myCollection()
{
    buttonSelectStyleWithBtn(mycollectionBtn);
}

void KRRightChangeIPAdvanceController::useRecordTab()
{
    buttonSelectStyleWithBtn(useRecord);
}

// Always styles the two tabs as a pair, so one is highlighted and the other plain. A button other
// than mycollectionBtn is taken for the usage tab.
void KRRightChangeIPAdvanceController::buttonSelectStyleWithBtn(QPushButton *button)
{
    ControlStyle::setBackgroundColor(button, Qt::white);
    ControlStyle::setTitleTextColor(button, Qt::black);
    QPushButton *other = button == mycollectionBtn ? useRecord : mycollectionBtn;
    ControlStyle::setBackgroundColor(other, Qt::transparent);
    ControlStyle::setTitleTextColor(other, Qt::white);
    listType = button == mycollectionBtn ? QStringLiteral("Collection") : QStringLiteral("Use");
    getUseRecordData();
}

void KRRightChangeIPAdvanceController::getUseRecordData()
{
    NetRequestCenter::share().getUseRecordWithPageNum(QStringLiteral("1"), {});
}

void KRRightChangeIPAdvanceController::lastPage()
{
    // Page numbers start at 1, so the number stops there.
    if (chosePageNumber > 1)
        --chosePageNumber;
}

void KRRightChangeIPAdvanceController::nestPage()
{
    // maxPageNumber itself can still be reached; beyond it the press does nothing.
    if (chosePageNumber < maxPageNumber)
        ++chosePageNumber;
}
