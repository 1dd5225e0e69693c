// The top row of a right-hand pane: its title on the left, a close cross on the right.
#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;

class PaneHeader
{
public:
    // Adds "title … ×" as a row of layout and returns the cross, a sibling of title named
    // closeObjectName (the panes' style sheets and tests find it by that name).
    static QPushButton *add(QBoxLayout *layout, QPushButton *title, const QString &closeObjectName);
};
