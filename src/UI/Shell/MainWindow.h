// The main window: the central widget as content, made anew at each login.
#pragma once

#include "UI/Toolkit/WindowController.h"

#include <QSize>

class MainWindow : public WindowController
{
    Q_OBJECT
public:
    explicit MainWindow(QObject *parent = nullptr);

    // The main window's size: the menu alone, with the right pane, with the settings pane.
    static QSize menuOnlySize() { return {347, 593}; }
    static QSize withPanesSize() { return {951, 593}; }
    static QSize withSettingsSize() { return {711, 593}; }
    static QSize collapsedSize() { return {350, 593}; }

protected:
    void windowDidLoad() override;
};
