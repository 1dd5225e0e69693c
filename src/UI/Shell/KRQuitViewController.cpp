/*
 * Asks whether to log out of the current account, with a confirm and a cancel button.
 * viewDidLoad() builds the widgets and wires them. Both answers end the modal session and give
 * focus back to the main window, but confirm() waits for KRLogout to call back before it does so,
 * and then switches to the login window. The windows it switches between come from KRPublicMethod.
 */
#include "UI/Shell/KRQuitViewController.h"

#include "Client/AccountClient.h"
#include "UI/Shell/KRLogout.h"
#include "UI/Shell/KRMainWindowController.h"
#include "UI/Shell/KRPublicMethod.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/Storyboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

STORYBOARD_SCREEN("Main", KRQuitViewController)

namespace {
void focusMainWindow()
{
    // Does nothing before the first login, when the hub has no main window yet.
    if (KRMainWindowController *main = KRPublicMethod::share().mainWindow())
        main->window()->activateWindow();
}
} // namespace

KRQuitViewController::KRQuitViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRQuitViewController"));
}

void KRQuitViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("#KRQuitViewController{background:#252b3b;}"));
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
    connect(confirmButton, &QPushButton::clicked, this, &KRQuitViewController::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &KRQuitViewController::cancel);
}

void KRQuitViewController::confirm()
{
    // The reply can come after this screen is gone, so the callback captures a guarded pointer to
    // the window and not this.
    QPointer<QWidget> own = window();
    KRLogout::clearSession([own] {
        ModalSession::stopModal();
        focusMainWindow();
        // The login window is shown first and the main window ordered out last, so the screen is
        // not left empty in between.
        KRPublicMethod &hub = KRPublicMethod::share();
        hub.showLoginWindow();
        AccountClient::shared().endLogin();
        if (own)
            own->hide();
        if (KRMainWindowController *main = hub.mainWindow())
            main->orderOut();
    });
}

void KRQuitViewController::cancel()
{
    ModalSession::stopModal();
    focusMainWindow();
}
