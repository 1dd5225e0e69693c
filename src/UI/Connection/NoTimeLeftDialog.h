// The no-time-left prompt: the account's time is used up; confirm leads to the purchase
// section, cancel closes.
#pragma once

#include <QWidget>

class QPushButton;

class NoTimeLeftDialog : public QWidget
{
    Q_OBJECT
public:
    explicit NoTimeLeftDialog(QWidget *parent = nullptr);

    // Closes and switches the main menu to the purchase section.
    void confirm();
    void cancel();
    // Ends the prompt's modal session and makes the main window key again.
    void closeWindow();

private:
    void build();
};
