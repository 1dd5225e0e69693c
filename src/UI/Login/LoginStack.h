// The content of the login window: shows the login page or the registration page, and the
// login window's notices ("LoginShowHubMsg") as toasts.
#pragma once

#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>

class ContentFrame;

class LoginStack : public ViewController
{
    Q_OBJECT
public:
    explicit LoginStack(QWidget *parent = nullptr);

    ContentFrame *contentFrame = nullptr;
    // 0 the login page, 1 the registration page.
    QList<QPointer<ViewController>> viewControllers;

    void showLoginPage();
    void showRegistrationPage();
    void showToast(const QString &text);
    void displayViewController(ViewController *vc);

protected:
    void viewDidLoad() override;
};
