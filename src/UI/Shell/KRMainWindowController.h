// The main window: the main back view as content, made anew at each login.
#pragma once

#include "UI/Toolkit/WindowController.h"

#include <QPointer>
#include <QWidget>

class KRMainWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit KRMainWindowController(QObject *parent = nullptr);

    // A slot for a modal window this controller could open; nothing opens one.
    QPointer<QWidget> subWindow;

    // The main window's size: the menu alone, with the right pane, with the settings pane.
    static QSize hiddenRightSize() { return {347, 593}; }
    static QSize shownRightSize() { return {951, 593}; }
    static QSize settingSize() { return {711, 593}; }
    static QSize collapsedSize() { return {350, 593}; }

protected:
    void windowDidLoad() override;
};
