// Draws the line rows of the line table (name, delay, load, feedback button) and turns a press
// on a row's feedback button into the signal feedbackPressed. One drawing
// object serves every row, so thousands of lines cost no widgets.
#pragma once

#include <QStyledItemDelegate>

class LineItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 50;

    explicit LineItemDelegate(QObject *parent = nullptr);

    // Where the feedback button sits inside a cell of the feedback column.
    static QRect feedbackButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // The feedback button of the row at cell was pressed.
    void feedbackPressed(const QModelIndex &cell);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
