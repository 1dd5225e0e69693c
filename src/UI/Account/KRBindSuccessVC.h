// The confirmation after a phone was bound; confirm closes it.
#pragma once

#include "UI/Toolkit/KRViewController.h"

class KRBindSuccessVC : public KRViewController
{
    Q_OBJECT
public:
    explicit KRBindSuccessVC(QWidget *parent = nullptr);

    void confirm();
    void closeWindow();

protected:
    void viewDidLoad() override;
};
