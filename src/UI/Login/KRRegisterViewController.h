// The registration page of the login window: checks and sends a new account, then hands back
// to the login page with the new user name filled in.
#pragma once

#include "UI/Toolkit/ViewController.h"

class KRRegisterViewControllerDelegate;
class QLabel;
class QLineEdit;
class QPushButton;

class KRRegisterViewController : public ViewController
{
    Q_OBJECT
public:
    explicit KRRegisterViewController(QWidget *parent = nullptr);

    KRRegisterViewControllerDelegate *delegate = nullptr;
    QLineEdit *usernameText = nullptr;
    QLineEdit *passwordText = nullptr;
    QLineEdit *confirmText = nullptr;
    QPushButton *registerButton = nullptr;
    QPushButton *registerInfoButton = nullptr;
    QLabel *verifyImg = nullptr;
    QPushButton *verifyButton = nullptr;
    QLineEdit *imageVertify = nullptr;
    QLabel *codeLabel = nullptr;
    QWidget *underLineView = nullptr;
    QPushButton *backButton = nullptr;

    void signUp();
    // Loads a captcha picture into verifyImg.
    void changeImage();
    // The captcha is switched off: its controls stay hidden.
    void hideVerifyFunction();
    void jumpToUserRegister();
    void backToLogin();

protected:
    void viewDidLoad() override;
};
