/*
 * Builds the body of a two-button prompt on a given widget and ends such a prompt. build hands the
 * buttons back unconnected, so the caller wires them up; all the widgets are children of screen
 * and go with it. close ends the modal session first and then brings the main window forward.
 */
#include "UI/Connection/PromptContent.h"

#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/ModalSession.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PromptContent::Buttons PromptContent::build(QWidget *screen, const QString &message,
                                            const QString &confirmTitle)
{
    // The object name is read here once, so it must be set before build is called. The id selector
    // keeps the background off the child widgets.
    screen->setStyleSheet(QStringLiteral("#%1{background:#252b3b;}").arg(screen->objectName()));
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(20, 22, 20, 18);
    layout->setSpacing(8);
    auto *icon = new QLabel(screen);
    icon->setPixmap(Assets::image(QStringLiteral("头像"), QSize(40, 40)));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(message, screen);
    text->setObjectName(QStringLiteral("messageLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:13px;color:white;"));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    Buttons buttons;
    // The translation context is spelled out because this class has no tr() of its own.
    buttons.cancel = new QPushButton(QCoreApplication::translate("PromptContent", "取消"), screen);
    buttons.cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons.confirm = new QPushButton(confirmTitle, screen);
    buttons.confirm->setObjectName(QStringLiteral("confirmButton"));
    buttons.confirm->setProperty("role", QStringLiteral("primary"));
    ControlStyle::setTitleTextColor(buttons.confirm, Qt::white);
    ControlStyle::setTitleTextColor(buttons.cancel, Qt::white);
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.confirm);
    layout->addLayout(row);
    return buttons;
}

void PromptContent::close()
{
    ModalSession::stopModal();
    if (CentralWidget *back = WindowManager::instance().centralWidget()) {
        // window() returns the widget itself when it has no parent window, so a central widget
        // standing alone is skipped, as is a hidden window.
        if (QWidget *window = back->window(); window && window != back && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}
