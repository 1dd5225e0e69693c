// One row of the order records: the purchase date, the amount and the order number.
#pragma once

#include <QWidget>

class QLabel;

class OrderRowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OrderRowWidget(QWidget *parent = nullptr);

    QLabel *buyTimeLabel = nullptr;
    QLabel *moneyLabel = nullptr;
    QLabel *orderNumberLabel = nullptr;

    // The share of the row each column takes; the column captions above the table use it too.
    static constexpr int BuyTimeStretch = 3;
    static constexpr int MoneyStretch = 2;
    static constexpr int OrderNumberStretch = 5;
};
