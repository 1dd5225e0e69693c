// The registration page of the login window: checks and sends a new account, then hands back
// to the login page with the new user name filled in.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class RegistrationPage : public QWidget
{
    Q_OBJECT
public:
    explicit RegistrationPage(QWidget *parent = nullptr);

    QLineEdit *usernameText = nullptr;
    QLineEdit *passwordText = nullptr;
    QLineEdit *confirmText = nullptr;
    QPushButton *registerButton = nullptr;
    QPushButton *agreementButton = nullptr;
    QLabel *captchaImage = nullptr;
    QPushButton *newCaptchaButton = nullptr;
    QLineEdit *captchaField = nullptr;
    QLabel *captchaLabel = nullptr;
    QWidget *captchaUnderline = nullptr;
    QPushButton *backButton = nullptr;

    void signUp();
    // Loads a captcha picture into captchaImage.
    void reloadCaptcha();
    // The captcha is switched off: its controls stay hidden.
    void hideCaptcha();
    void openAgreement();
    void backToLogin();

Q_SIGNALS:
    // The user is done here (registered, or going back): the login page is to show.
    void loginRequested();

protected:
    // The first showing asks for a captcha.
    void showEvent(QShowEvent *event) override;

private:
    void build();

    bool m_captchaAsked = false;
};
