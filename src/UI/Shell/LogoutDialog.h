// The log-out confirmation, run in a modal prompt: confirm ends the session and returns to
// the login window (the account's tunnel goes down with it), cancel keeps everything.
#pragma once

#include <QWidget>

class QPushButton;

class LogoutDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LogoutDialog(QWidget *parent = nullptr);

    QPushButton *confirmButton = nullptr;
    QPushButton *cancelButton = nullptr;

    void confirm();
    void cancel();

private:
    void build();
};
