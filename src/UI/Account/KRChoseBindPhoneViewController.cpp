#include "UI/Account/KRChoseBindPhoneViewController.h"

#include "Platform/Widgets/Storyboard.h"
#include "Tools/Assets.h"
#include "Tools/ControlStyle.h"
#include "UI/Account/KRBindPhoneWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KR_STORYBOARD_SCREEN("Main", KRChoseBindPhoneViewController)

KRChoseBindPhoneViewController::KRChoseBindPhoneViewController(QWidget *parent)
    : KRViewController(parent)
{
    setObjectName(QStringLiteral("KRChoseBindPhoneViewController"));
}

void KRChoseBindPhoneViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRChoseBindPhoneViewController{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 22, 20, 18);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Assets::image(QStringLiteral("头像"), QSize(40, 40)));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("您的账户暂无剩余时长\n绑定手机号，账户更安全"), this);
    text->setObjectName(QStringLiteral("messageLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:13px;color:white;"));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    confirmButton = new QPushButton(QStringLiteral("绑定手机"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("role", QStringLiteral("primary"));
    ControlStyle::setTitleTextColor(confirmButton, Qt::white);
    ControlStyle::setTitleTextColor(cancelButton, Qt::white);
    row->addWidget(cancelButton);
    row->addWidget(confirmButton);
    layout->addLayout(row);
    connect(confirmButton, &QPushButton::clicked, this, &KRChoseBindPhoneViewController::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &KRChoseBindPhoneViewController::cancel);
}

void KRChoseBindPhoneViewController::confirm()
{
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
    KRBindPhoneWindows::showWindow(QStringLiteral("KRBindPhoneAlertWindow"));
}
