/*
 * Builds a title row in which a stretch pushes a fixed-size close button to the right edge;
 * connecting the button's click is left to the caller that receives it.
 */
#include "UI/Toolkit/PaneHeader.h"

#include <QCoreApplication>
#include <QBoxLayout>
#include <QPushButton>

QPushButton *PaneHeader::add(QBoxLayout *layout, QPushButton *title, const QString &closeObjectName)
{
    auto *close = new QPushButton(QStringLiteral("×"), title->parentWidget());
    close->setObjectName(closeObjectName);
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QCoreApplication::translate("PaneHeader", "关闭"));
    auto *row = new QHBoxLayout;
    row->addWidget(title);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    return close;
}
