// The confirmation after a phone was bound; confirm closes it.
#pragma once

#include "UI/Toolkit/ViewController.h"

class PhoneBoundDialog : public ViewController
{
    Q_OBJECT
public:
    explicit PhoneBoundDialog(QWidget *parent = nullptr);

    void confirm();
    void closeWindow();

protected:
    void viewDidLoad() override;
};
