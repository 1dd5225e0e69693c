// The activity overlay: a grey veil over a view with a spinning indicator, faded in and out.
#pragma once

#include "UI/Toolkit/ToastStyle.h"

#include <QWidget>

class QVariantAnimation;

class ActivityView : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityView(QWidget *parent);

    // Covers widget with the overlay until hideOver(widget).
    static void showOver(QWidget *widget);
    static void hideOver(QWidget *widget);

    // Fades the overlay out and removes it.
    void fadeOut();
    QRect indicatorRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToastStyle m_style;
    qreal m_opacity = 0.0;
    qreal m_angle = 0.0;
    QVariantAnimation *m_spin;
    QVariantAnimation *m_fade;
};
