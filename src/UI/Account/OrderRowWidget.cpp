/*
 * Lays three labels side by side; it sets no text itself, so the labels stay empty until their
 * owner fills them.
 */
#include "UI/Account/OrderRowWidget.h"

#include <QHBoxLayout>
#include <QLabel>

OrderRowWidget::OrderRowWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrderRowWidget"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    buyTimeLabel = new QLabel(this);
    buyTimeLabel->setObjectName(QStringLiteral("buyTimeLabel"));
    moneyLabel = new QLabel(this);
    moneyLabel->setObjectName(QStringLiteral("moneyLabel"));
    orderNumberLabel = new QLabel(this);
    orderNumberLabel->setObjectName(QStringLiteral("orderNumberLabel"));
    // Of 500 free pixels the stretches 3, 2 and 5 give 150, 100 and 250, unless a text needs more.
    row->addWidget(buyTimeLabel, BuyTimeStretch);
    row->addWidget(moneyLabel, MoneyStretch);
    row->addWidget(orderNumberLabel, OrderNumberStretch);
}
