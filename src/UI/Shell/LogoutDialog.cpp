/*
 * Puts the log-out question in a plain widget for a modal session. build() lays out the text and
 * two buttons. cancel() only ends the modal session and refocuses the main window, while confirm()
 * first has Logout clear the session on the service, and its callback does the switch to the login
 * window.
 */
#include "UI/Shell/LogoutDialog.h"

#include "Client/AccountClient.h"
#include "UI/Shell/Logout.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void focusMainWindow()
{
    if (MainWindow *main = WindowManager::instance().mainWindow())
        main->activateWindow();
}
} // namespace

LogoutDialog::LogoutDialog(QWidget *parent) : QWidget(parent)
{
    // A QWidget subclass paints a style sheet background only with this attribute; the object name
    // is what the #LogoutDialog rule in build() matches.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("LogoutDialog"));
    build();
}

void LogoutDialog::build()
{
    setStyleSheet(QStringLiteral("#LogoutDialog{background:#252b3b;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 22, 20, 18);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(Assets::image(QStringLiteral("头像"), QSize(40, 40)));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(tr("确定退出当前账号吗？"), this);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:14px;color:white;"));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    confirmButton = new QPushButton(tr("确定"), this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setProperty("role", QStringLiteral("primary"));
    row->addWidget(cancelButton);
    row->addWidget(confirmButton);
    layout->addLayout(row);
    connect(confirmButton, &QPushButton::clicked, this, &LogoutDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &LogoutDialog::cancel);
}

void LogoutDialog::confirm()
{
    // The callback runs at once without a session, or later on the service's answer, so it holds
    // the window by QPointer and does not capture this. A refused call runs nothing, and the
    // prompt stays open.
    QPointer<QWidget> own = window();
    Logout::clearSession([own] {
        ModalSession::stopModal();
        focusMainWindow();
        WindowManager &hub = WindowManager::instance();
        // The same order as in Logout::returnAfterSessionExpired(): login window up, login ended,
        // main window hidden last.
        hub.showLoginWindow();
        AccountClient::shared().endLogin();
        if (own)
            own->hide();
        if (MainWindow *main = hub.mainWindow())
            main->hide();
    });
}

void LogoutDialog::cancel()
{
    ModalSession::stopModal();
    focusMainWindow();
}
