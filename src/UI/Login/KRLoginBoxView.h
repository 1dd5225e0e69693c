// The content of the login window: shows the login page or the registration page, and the
// login window's notices ("LoginShowHubMsg") as toasts.
#pragma once

#include "UI/Toolkit/KRViewController.h"
#include "UI/Login/KRLoginViewControllerDelegate.h"
#include "UI/Login/KRRegisterViewControllerDelegate.h"

#include <QList>
#include <QPointer>

class KRBox;

class KRLoginBoxView : public KRViewController,
                       public KRLoginViewControllerDelegate,
                       public KRRegisterViewControllerDelegate
{
    Q_OBJECT
public:
    explicit KRLoginBoxView(QWidget *parent = nullptr);

    KRBox *customBoxView = nullptr;
    // 0 the login page, 1 the registration page.
    QList<QPointer<KRViewController>> viewControllers;

    void jumpToLogin() override;
    void jumpToRegister() override;
    void showHubMsg(const QString &text);
    void displayViewControllerWithVc(KRViewController *vc);

protected:
    void viewDidLoad() override;
};
