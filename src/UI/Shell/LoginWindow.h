// The login window: the login stack as content; closing it ends the program.
#pragma once

#include "UI/Toolkit/FramelessWindow.h"

#include <QSize>

class LoginWindow : public FramelessWindow
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);

    static QSize windowSize() { return {340, 540}; }

    // Brings the window to the front as the key window.
    void showWindow();
    // Ends the program.
    void closeWindow();
};
