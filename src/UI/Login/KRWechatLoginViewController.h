// A QR login in a modal window of its own: shows the code at url and, on each poll its
// presenter drives, asks whether the code was scanned; a confirmed scan ends the modal run.
#pragma once

#include "UI/Toolkit/KRViewController.h"

class QLabel;
class QPushButton;

class KRWechatLoginViewController : public KRViewController
{
    Q_OBJECT
public:
    explicit KRWechatLoginViewController(QWidget *parent = nullptr);

    QLabel *codeImage = nullptr;
    QPushButton *closeButton = nullptr;
    QString url;     // the code picture, set by the presenter
    QString senceID; // the code's scene id, set by the presenter

    void closeWindow();
    // One poll; a confirmed scan posts "扫码登录成功", ends the modal run and brings the login
    // window to the front. Nothing is stored and no main window is opened here.
    void requestQRCodeLogin();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
};
