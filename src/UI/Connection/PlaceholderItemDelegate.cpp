/*
 * Keeps a row at the height of a line row while painting nothing in it; the base class's paint is
 * deliberately not called, as it would draw the item's content.
 */
#include "UI/Connection/PlaceholderItemDelegate.h"

#include "UI/Connection/LineItemDelegate.h"

#include <QPainter>

PlaceholderItemDelegate::PlaceholderItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void PlaceholderItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // Nothing of its own: only the row background the view draws.
    Q_UNUSED(painter)
    Q_UNUSED(option)
    Q_UNUSED(index)
}

// Width 0 asks for no room of its own; only the height matters.
QSize PlaceholderItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return QSize(0, LineItemDelegate::RowHeight);
}
