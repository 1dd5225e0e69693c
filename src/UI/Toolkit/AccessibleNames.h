// Gives every control a name a screen reader can say, from what the screen already shows:
// a field is named by its placeholder, an icon-only button by its tooltip (which also becomes
// its description). Installed once on the application; a name a screen sets itself wins.
#pragma once

#include <QObject>

class AccessibleNames : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static void install();

    // Says a change the user must hear (a toast, a new address) through the widget: its
    // name becomes the text and assistive technology is told at once.
    static void announce(QWidget *widget, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
