/*
 * Draws only a rounded outline; each setter stores its value and schedules a repaint.
 */
#include "UI/Connection/BorderWidget.h"

#include <QPainter>

BorderWidget::BorderWidget(QWidget *parent) : QWidget(parent) {}

void BorderWidget::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void BorderWidget::setBorderWidth(qreal width)
{
    m_borderWidth = width;
    update();
}

void BorderWidget::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void BorderWidget::paintEvent(QPaintEvent *)
{
    // The defaults, transparent and 0.0, end here, so a new widget shows no border.
    if (m_borderWidth <= 0.0 || m_borderColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_borderColor);
    pen.setWidthF(m_borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path. Moving the path in by half the width keeps the line inside:
    // 1.0 on 240 x 46 follows a 239 x 45 rectangle.
    const qreal inset = m_borderWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius,
                            m_cornerRadius);
}
