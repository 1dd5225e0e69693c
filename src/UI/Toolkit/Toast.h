// A short message centred over a widget that stands, fades out and removes itself: the notices
// every screen shows.
#pragma once

#include "UI/Toolkit/ToastStyle.h"

#include <QRect>
#include <QSize>
#include <QWidget>

class QVariantAnimation;

class Toast : public QWidget
{
    Q_OBJECT
public:
    // Adds itself over parent, covering it, and starts its stand-and-fade at once.
    Toast(const QString &message, QWidget *parent,
          const ToastStyle &style = ToastStyle::defaultStyle());

    // A message centred over widget: stands 1 s, fades out over 1 s, then removes itself.
    static void showText(QWidget *widget, const QString &message);
    // Shows the service's standard notices as toasts on the key window.
    static void installAsUserNoticePresenter();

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
