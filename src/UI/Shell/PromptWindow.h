// The shell's modal prompts: a 245 x 190 window centred on the main window, whose content
// ends the modal session.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

class PromptWindow
{
public:
    static QSize promptSize() { return {245, 190}; }

    // Runs content (parentless; the prompt takes it) in an application-modal prompt over
    // mainWindow (centred on the screen without one); returns when the content stops the
    // session.
    static int runModal(QWidget *content, QWidget *mainWindow);
    // The top-left corner that centres a prompt on the main window.
    static QPoint centredOn(const QRect &mainFrame);
};
