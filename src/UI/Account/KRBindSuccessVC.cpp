/*
 * Tells the user that the phone was bound, with a picture, a line of text and one button that
 * closes the prompt. KRBindPhoneAlertWindow schedules it once the service has accepted the number,
 * so nothing is sent or saved here.
 */
#include "UI/Account/KRBindSuccessVC.h"

#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Account/KRBindPhoneWindows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRBindSuccessVC)

KRBindSuccessVC::KRBindSuccessVC(QWidget *parent) : ViewController(parent)
{
    // The style sheet in viewDidLoad finds the window by this name; the two must stay equal for
    // the dark background to apply.
    setObjectName(QStringLiteral("KRBindSuccessVC"));
}

void KRBindSuccessVC::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRBindSuccessVC{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 24, 20, 18);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(Assets::image(QStringLiteral("加载成功"), QSize(48, 48)));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(tr("绑定成功"), this);
    text->setObjectName(QStringLiteral("messageLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:15px;color:white;"));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    auto *confirmButton = new QPushButton(tr("确定"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("role", QStringLiteral("primary"));
    ControlStyle::setTitleTextColor(confirmButton, Qt::white);
    layout->addWidget(confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &KRBindSuccessVC::confirm);
}

void KRBindSuccessVC::confirm()
{
    closeWindow();
}

void KRBindSuccessVC::closeWindow()
{
    // Closing goes through the helper shared by the binding prompts, which is not told which
    // window to close.
    KRBindPhoneWindows::closeWindow();
}
