/*
 * Paints the cells of the line table straight from the model's roles and turns a click on the
 * painted feedback button into a signal. Drawing and hit testing both take the button's place from
 * feedbackButtonRect, so the outline seen and the area that reacts stay the same. Events that are
 * not a left release on that button go on to the base class.
 */
#include "UI/Connection/LineItemDelegate.h"

#include "UI/Connection/LineTableModel.h"
#include "UI/Toolkit/Theme.h"

#include <QMouseEvent>
#include <QPainter>

LineItemDelegate::LineItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect LineItemDelegate::feedbackButtonRect(const QRect &cell)
{
    const QSize size(56, 26);
    // QRect::center works in whole pixels: a cell 100 by 50 at the origin has its centre at (49,
    // 24), so the button starts at (21, 11).
    return QRect(cell.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

void LineItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected)
        painter->fillRect(option.rect, QColor(34, 72, 122));
    else if (hovered)
        painter->fillRect(option.rect, Theme::cardColor());

    // The row's bottom rule.
    painter->setPen(Theme::lineColor());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = option.font;
    if (index.column() == LineTableModel::FeedbackColumn) {
        const QRect button = feedbackButtonRect(option.rect);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-wide pen on pixel centres, which keeps the smoothed
        // outline sharp and inside the button.
        painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // pointSizeF is -1 for a font sized in pixels, so such a font falls back to 11; a 10-point
        // font becomes 9.
        font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.9 : 11);
        painter->setFont(font);
        painter->drawText(button, Qt::AlignCenter, text);
        // This early return needs its own restore to match the save above.
        painter->restore();
        return;
    }

    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.canConvert<QColor>() ? foreground.value<QColor>()
                                                    : QColor(Qt::white));
    painter->setFont(font);
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    const QRect textRect = option.rect.adjusted(16, 0, -8, 0);
    // The text is shortened with the metrics of the font set just above, so that font has to be
    // set first.
    painter->drawText(textRect, alignment,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize LineItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
}

bool LineItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.column() == LineTableModel::FeedbackColumn &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            feedbackButtonRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT feedbackPressed(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
