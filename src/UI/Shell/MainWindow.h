// The main window: the central widget as content, made anew at each login.
#pragma once

#include "UI/Toolkit/FramelessWindow.h"

#include <QSize>

class MainWindow : public FramelessWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    // The central widget outlives the window: the next login's window shows it again.
    ~MainWindow() override;

    // The main window's size: the menu alone, with the right pane, with the settings pane.
    static QSize menuOnlySize() { return {347, 593}; }
    static QSize withPanesSize() { return {951, 593}; }
    static QSize withSettingsSize() { return {711, 593}; }
    static QSize collapsedSize() { return {350, 593}; }

    // Brings the window to the front as the key window.
    void showWindow();
};
