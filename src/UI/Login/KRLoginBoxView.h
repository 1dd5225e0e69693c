// The content of the login window: shows the login page or the registration page, and the
// login window's notices ("LoginShowHubMsg") as toasts.
#pragma once

#include "UI/Login/KRLoginViewControllerDelegate.h"
#include "UI/Login/KRRegisterViewControllerDelegate.h"
#include "UI/Toolkit/ViewController.h"

#include <QList>
#include <QPointer>

class ContentFrame;

class KRLoginBoxView : public ViewController,
                       public KRLoginViewControllerDelegate,
                       public KRRegisterViewControllerDelegate
{
    Q_OBJECT
public:
    explicit KRLoginBoxView(QWidget *parent = nullptr);

    ContentFrame *customBoxView = nullptr;
    // 0 the login page, 1 the registration page.
    QList<QPointer<ViewController>> viewControllers;

    void jumpToLogin() override;
    void jumpToRegister() override;
    void showHubMsg(const QString &text);
    void displayViewController(ViewController *vc);

protected:
    void viewDidLoad() override;
};
