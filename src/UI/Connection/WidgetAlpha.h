// A view's alpha as the connection screens set it: 0 hides the view in its place (the layout
// keeps its room), 1 shows it fully, values between fade it.
#pragma once

class QWidget;

class WidgetAlpha
{
public:
    static void set(QWidget *view, double alpha);
    // 1 for a view whose alpha was never set.
    static double of(const QWidget *view);
};
