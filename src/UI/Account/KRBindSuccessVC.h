// The confirmation after a phone was bound; confirm closes it.
#pragma once

#include "UI/Toolkit/ViewController.h"

class KRBindSuccessVC : public ViewController
{
    Q_OBJECT
public:
    explicit KRBindSuccessVC(QWidget *parent = nullptr);

    void confirm();
    void closeWindow();

protected:
    void viewDidLoad() override;
};
