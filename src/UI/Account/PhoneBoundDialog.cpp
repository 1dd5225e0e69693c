/*
 * Shows a picture, a success message and one button, all built in the constructor. The button ends
 * the modal prompt that hosts the widget; nothing is reported back to whoever opened it.
 */
#include "UI/Account/PhoneBoundDialog.h"

#include "UI/Account/PhoneBindingPrompts.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PhoneBoundDialog::PhoneBoundDialog(QWidget *parent) : QWidget(parent)
{
    // Without this attribute a QWidget subclass does not paint the background that the style sheet
    // in build gives it.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("PhoneBoundDialog"));
    build();
}

void PhoneBoundDialog::build()
{
    setStyleSheet(QStringLiteral("#PhoneBoundDialog{background:#252b3b;}"));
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
    // Takes up the spare height, so the picture and the message stay at the top and the button at
    // the bottom.
    layout->addStretch();
    auto *confirmButton = new QPushButton(tr("确定"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("role", QStringLiteral("primary"));
    ControlStyle::setTitleTextColor(confirmButton, Qt::white);
    layout->addWidget(confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &PhoneBoundDialog::confirm);
}

void PhoneBoundDialog::confirm()
{
    closeWindow();
}

void PhoneBoundDialog::closeWindow()
{
    // Ends the prompt through the shared helper, which also gives the focus back to the main
    // window.
    PhoneBindingPrompts::closeWindow();
}
