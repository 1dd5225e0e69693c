// The look and timing of toasts and of the activity overlay.
#pragma once

#include <QColor>
#include <QSize>

struct ToastStyle
{
    qreal fontSize = 16.0;
    qreal horizontalPadding = 10.0;
    qreal verticalPadding = 5.0;
    qreal cornerRadius = 6.0;
    QColor backgroundColor = Qt::black;
    QColor messageColor = Qt::white;
    int fadeInOutDuration = 1000; // ms, length of the fade
    int fadeInOutDelay = 1000;    // ms, standing time before the fade-out starts
    QSize activitySize{100, 100};

    // Toasts: black, white text, 1 s standing, 1 s fade.
    static ToastStyle defaultStyle() { return {}; }
    // The activity overlay: black at 80 %, 0.1 s fade, no delay.
    static const ToastStyle &indicatorStyle()
    {
        static const ToastStyle style = [] {
            ToastStyle s;
            s.fadeInOutDuration = 100;
            s.fadeInOutDelay = 0;
            s.backgroundColor = QColor(0, 0, 0, 204);
            return s;
        }();
        return style;
    }
};
