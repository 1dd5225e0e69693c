// The login window: the login box as content; closing it ends the program.
#pragma once

#include "UI/Toolkit/WindowController.h"

#include <QSize>

class LoginWindow : public WindowController
{
    Q_OBJECT
public:
    explicit LoginWindow(QObject *parent = nullptr);
    ~LoginWindow() override;

    static QSize windowSize() { return {340, 540}; }

    // Ends the program.
    void closeWindow();

protected:
    void windowDidLoad() override;
};
