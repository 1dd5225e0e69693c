// What the connection screen's prompts share: the body of a two-button prompt (the avatar, a
// message and a cancel and a confirm button) and the close step every one of them ends with.
#pragma once

#include <QString>

class QWidget;
class QPushButton;

class PromptContent
{
public:
    struct Buttons
    {
        QPushButton *cancel = nullptr;
        QPushButton *confirm = nullptr;
    };

    // Lays out the body on screen (named by its object name) and returns its buttons, titled
    // "取消" and confirmTitle, not yet connected.
    static Buttons build(QWidget *screen, const QString &message, const QString &confirmTitle);
    // Ends the prompt's modal session and makes the main window key again.
    static void close();
};
