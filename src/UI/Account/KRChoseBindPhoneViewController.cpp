/*
 * Suggests binding a phone to a user whose account has no time left, and leads on to the binding
 * form if the user agrees. KRPromptContent lays out the prompt and hands back the two buttons,
 * which are connected here.
 */
#include "UI/Account/KRChoseBindPhoneViewController.h"

#include "UI/Toolkit/Storyboard.h"
#include "UI/Account/KRBindPhoneWindows.h"
#include "UI/Connection/KRPromptContent.h"

#include <QPushButton>

STORYBOARD_SCREEN("Main", KRChoseBindPhoneViewController)

KRChoseBindPhoneViewController::KRChoseBindPhoneViewController(QWidget *parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("KRChoseBindPhoneViewController"));
}

void KRChoseBindPhoneViewController::viewDidLoad()
{
    const KRPromptContent::Buttons buttons =
        KRPromptContent::build(this, tr("您的账户暂无剩余时长\n绑定手机号，账户更安全"),
                               tr("绑定手机"));
    cancelButton = buttons.cancel;
    confirmButton = buttons.confirm;
    connect(confirmButton, &QPushButton::clicked, this, &KRChoseBindPhoneViewController::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &KRChoseBindPhoneViewController::cancel);
}

void KRChoseBindPhoneViewController::confirm()
{
    // This prompt closes first and the form is opened by a timer, so it does not start inside the
    // click handler of a prompt that is going away.
    closeWindow();
    KRBindPhoneWindows::showWindowLater(QStringLiteral("KRBindPhoneAlertWindow"));
}

void KRChoseBindPhoneViewController::cancel()
{
    closeWindow();
}

void KRChoseBindPhoneViewController::closeWindow()
{
    KRBindPhoneWindows::closeWindow();
}

void KRChoseBindPhoneViewController::showBindPhoneWindow()
{
    // Opens the form within this call, without the delay that confirm uses.
    KRBindPhoneWindows::showWindow(QStringLiteral("KRBindPhoneAlertWindow"));
}
