/*
 * Tells the user that the remaining time is used up and offers to top up. KRPromptContent builds
 * the text and the two buttons and also closes the prompt; both buttons close it, and confirm then
 * posts ChoseLeftView with the purchase section.
 */
#include "UI/Connection/KRNoLeftTimeVC.h"

#include "Platform/QSNotification.h"
#include "UI/Connection/KRPromptContent.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/Storyboard.h"

#include <QPushButton>

STORYBOARD_SCREEN("Main", KRNoLeftTimeVC)

namespace {
// The purchase section of the main menu.
constexpr int PurchaseSection = 1;
} // namespace

KRNoLeftTimeVC::KRNoLeftTimeVC(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRNoLeftTimeVC"));
}

void KRNoLeftTimeVC::viewDidLoad()
{
    const KRPromptContent::Buttons buttons = KRPromptContent::build(
        this, tr("您的剩余时长已用完\n请充值后继续使用"), tr("去充值"));
    connect(buttons.confirm, &QPushButton::clicked, this, &KRNoLeftTimeVC::confirm);
    connect(buttons.cancel, &QPushButton::clicked, this, &KRNoLeftTimeVC::cancel);
}

void KRNoLeftTimeVC::confirm()
{
    // Closing comes first, so the prompt is already dismissed when the main menu is told to change
    // section.
    closeWindow();
    QSNotification::post(NotificationNames::ChoseLeftView, PurchaseSection);
}

void KRNoLeftTimeVC::cancel()
{
    closeWindow();
}

void KRNoLeftTimeVC::closeWindow()
{
    KRPromptContent::close();
}
