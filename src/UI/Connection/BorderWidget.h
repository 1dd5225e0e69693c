// A plain view with a rounded border whose colour and width can change, as the frame around
// the one-click button shows whether the button is usable.
#pragma once

#include <QColor>
#include <QWidget>

class BorderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BorderWidget(QWidget *parent = nullptr);

    void setBorderColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderWidth(qreal width);
    qreal borderWidth() const { return m_borderWidth; }
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0.0;
    qreal m_cornerRadius = 6.0;
};
