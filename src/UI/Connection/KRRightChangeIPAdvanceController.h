// The favourites and usage history page of the line picker: two tabs ("Collection" and
// "Use") over a list that the panel keeps hidden; it asks for the usage list on every tab.
#pragma once

#include "UI/Toolkit/KRViewController.h"

#include <QAbstractTableModel>
#include <QString>

class QPushButton;
class QTableView;

class KRRightChangeIPAdvanceController : public KRViewController
{
    Q_OBJECT
public:
    explicit KRRightChangeIPAdvanceController(QWidget *parent = nullptr);

    QPushButton *mycollectionBtn = nullptr;
    QPushButton *useRecord = nullptr;
    QTableView *tableView = nullptr;
    QPushButton *lastPageButton = nullptr;
    QPushButton *nestPageButton = nullptr;
    int chosePageNumber = 1;
    int maxPageNumber = 1;
    QString listType = QStringLiteral("Collection");

    void myCollection();
    void useRecordTab();
    // Selects the tab of button and asks for the usage list.
    void buttonSelectStyleWithBtn(QPushButton *button);
    void getUseRecordData();
    void lastPage();
    void nestPage();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void buildView();
};
