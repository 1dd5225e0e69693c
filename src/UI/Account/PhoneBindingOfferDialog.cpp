#include "UI/Account/PhoneBindingOfferDialog.h"

#include "UI/Account/PhoneBindingPrompts.h"
#include "UI/Connection/PromptContent.h"
#include "UI/Toolkit/Storyboard.h"

#include <QPushButton>

STORYBOARD_SCREEN("Main", PhoneBindingOfferDialog)

PhoneBindingOfferDialog::PhoneBindingOfferDialog(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("PhoneBindingOfferDialog"));
}

void PhoneBindingOfferDialog::viewDidLoad()
{
    const PromptContent::Buttons buttons = PromptContent::build(
        this, tr("您的账户暂无剩余时长\n绑定手机号，账户更安全"), tr("绑定手机"));
    cancelButton = buttons.cancel;
    confirmButton = buttons.confirm;
    connect(confirmButton, &QPushButton::clicked, this, &PhoneBindingOfferDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &PhoneBindingOfferDialog::cancel);
}

void PhoneBindingOfferDialog::confirm()
{
    closeWindow();
    PhoneBindingPrompts::showWindowLater(QStringLiteral("PhoneBindingDialog"));
}

void PhoneBindingOfferDialog::cancel()
{
    closeWindow();
}

void PhoneBindingOfferDialog::closeWindow()
{
    PhoneBindingPrompts::closeWindow();
}

void PhoneBindingOfferDialog::openBindingForm()
{
    PhoneBindingPrompts::showWindow(QStringLiteral("PhoneBindingDialog"));
}
