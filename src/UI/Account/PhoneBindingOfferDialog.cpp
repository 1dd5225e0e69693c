/*
 * Asks whether to bind a phone and leads on to the binding form. PromptContent lays out the text
 * and both buttons in this widget and returns the buttons, which are connected here; each answer
 * ends the modal prompt first.
 */
#include "UI/Account/PhoneBindingOfferDialog.h"

#include "UI/Account/PhoneBindingDialog.h"
#include "UI/Account/PhoneBindingPrompts.h"
#include "UI/Connection/PromptContent.h"

#include <QPushButton>

PhoneBindingOfferDialog::PhoneBindingOfferDialog(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("PhoneBindingOfferDialog"));
    build();
}

void PhoneBindingOfferDialog::build()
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
    // The delayed call uses nothing of this dialog, so the binding form still opens if the dialog
    // is deleted meanwhile.
    PhoneBindingPrompts::showLater<PhoneBindingDialog>();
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
    PhoneBindingPrompts::show<PhoneBindingDialog>();
}
