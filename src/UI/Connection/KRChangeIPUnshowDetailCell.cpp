/*
 * Gives a row an empty look and a fixed height: paint draws nothing, and sizeHint returns
 * KRChangeIPBaseCell::RowHeight with a width of 0, so the width has to come from the view's column
 * rather than from the delegate.
 */
#include "UI/Connection/KRChangeIPUnshowDetailCell.h"

#include "UI/Connection/KRChangeIPBaseCell.h"

#include <QPainter>

KRChangeIPUnshowDetailCell::KRChangeIPUnshowDetailCell(QObject *parent)
    : QStyledItemDelegate(parent)
{}

void KRChangeIPUnshowDetailCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // Nothing of its own: only the row background the view draws.
    Q_UNUSED(painter)
    Q_UNUSED(option)
    Q_UNUSED(index)
}

QSize KRChangeIPUnshowDetailCell::sizeHint(const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return QSize(0, KRChangeIPBaseCell::RowHeight);
}
