// The content of the login window: shows the login page or the registration page, and the
// login window's notices ("LoginShowHubMsg") as toasts.
#pragma once

#include <QWidget>

class ContentFrame;
class LoginPage;
class RegistrationPage;

class LoginStack : public QWidget
{
    Q_OBJECT
public:
    explicit LoginStack(QWidget *parent = nullptr);

    LoginPage *loginPage() const { return m_loginPage; }
    RegistrationPage *registrationPage() const { return m_registrationPage; }

    void showLoginPage();
    void showRegistrationPage();
    void showToast(const QString &text);

private:
    ContentFrame *m_frame;
    LoginPage *m_loginPage;
    RegistrationPage *m_registrationPage;
};
