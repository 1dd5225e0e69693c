#include "UI/Connection/KRNoLeftTimeVC.h"

#include "Platform/QSNotification.h"
#include "Platform/Widgets/ModalSession.h"
#include "Platform/Widgets/Storyboard.h"
#include "Tools/Assets.h"
#include "Tools/ControlStyle.h"
#include "UI/Main/KRMainBackViewController.h"
#include "UI/Main/KRNotificationNames.h"
#include "UI/Main/KRPublicMethod.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KR_STORYBOARD_SCREEN("Main", KRNoLeftTimeVC)

namespace {
// The purchase section of the main menu.
constexpr int PurchaseSection = 1;
} // namespace

KRNoLeftTimeVC::KRNoLeftTimeVC(QWidget *parent) : KRViewController(parent)
{
    setObjectName(QStringLiteral("KRNoLeftTimeVC"));
}

void KRNoLeftTimeVC::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRNoLeftTimeVC{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 22, 20, 18);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Assets::image(QStringLiteral("头像"), QSize(40, 40)));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("您的剩余时长已用完\n请充值后继续使用"), this);
    text->setObjectName(QStringLiteral("messageLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:13px;color:white;"));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *confirmButton = new QPushButton(QStringLiteral("去充值"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("role", QStringLiteral("primary"));
    ControlStyle::setTitleTextColor(confirmButton, Qt::white);
    ControlStyle::setTitleTextColor(cancelButton, Qt::white);
    row->addWidget(cancelButton);
    row->addWidget(confirmButton);
    layout->addLayout(row);
    connect(confirmButton, &QPushButton::clicked, this, &KRNoLeftTimeVC::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &KRNoLeftTimeVC::cancel);
}

void KRNoLeftTimeVC::confirm()
{
    closeWindow();
    QSNotification::post(KRNotificationNames::ChoseLeftView, PurchaseSection);
}

void KRNoLeftTimeVC::cancel()
{
    closeWindow();
}

void KRNoLeftTimeVC::closeWindow()
{
    ModalSession::stopModal();
    if (KRMainBackViewController *back = KRPublicMethod::share().mainBackViewController()) {
        if (QWidget *window = back->window(); window && window != back && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}
