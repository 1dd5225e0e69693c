// An empty placeholder row: the favourites and history table shows one of these.
#pragma once

#include <QStyledItemDelegate>

class PlaceholderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PlaceholderItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
