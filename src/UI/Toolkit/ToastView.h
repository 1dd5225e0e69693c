// A short message centred over a view that stands, fades out and removes itself.
#pragma once

#include "UI/Toolkit/ToastStyle.h"

#include <QRect>
#include <QSize>
#include <QWidget>

class QVariantAnimation;

class ToastView : public QWidget
{
    Q_OBJECT
public:
    // Adds itself over parent, covering it, and starts its stand-and-fade at once.
    ToastView(const QString &message, QWidget *parent,
              const ToastStyle &style = ToastStyle::defaultStyle());

    const QString &message() const { return m_message; }
    QSize labelSize() const { return m_labelSize; }
    // The dark bubble, in this view's coordinates: text + 2 x padding, centred.
    QRect backgroundRect() const;
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFont messageFont() const;

    QString m_message;
    ToastStyle m_style;
    QSize m_labelSize{0, 0};
    qreal m_opacity = 1.0;
};
