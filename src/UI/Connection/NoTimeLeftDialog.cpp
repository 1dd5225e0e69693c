/*
 * Shows the prompt for used-up time and, when confirmed, closes it and asks by notification for
 * the purchase section; cancelling only closes it.
 */
#include "UI/Connection/NoTimeLeftDialog.h"

#include "Platform/QSNotification.h"
#include "UI/Connection/PromptContent.h"
#include "UI/Shell/NotificationNames.h"

#include <QPushButton>

namespace {
// The purchase section of the main menu.
constexpr int PurchaseSection = 1;
} // namespace

NoTimeLeftDialog::NoTimeLeftDialog(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("NoTimeLeftDialog"));
    build();
}

void NoTimeLeftDialog::build()
{
    // PromptContent fills this widget and hands back the two buttons, which do nothing until
    // connected here.
    const PromptContent::Buttons buttons =
        PromptContent::build(this, tr("您的剩余时长已用完\n请充值后继续使用"), tr("去充值"));
    connect(buttons.confirm, &QPushButton::clicked, this, &NoTimeLeftDialog::confirm);
    connect(buttons.cancel, &QPushButton::clicked, this, &NoTimeLeftDialog::cancel);
}

void NoTimeLeftDialog::confirm()
{
    // The prompt is closed first; the section change is posted only afterwards.
    closeWindow();
    QSNotification::post(NotificationNames::ChoseLeftView, PurchaseSection);
}

void NoTimeLeftDialog::cancel()
{
    closeWindow();
}

void NoTimeLeftDialog::closeWindow()
{
    PromptContent::close();
}
