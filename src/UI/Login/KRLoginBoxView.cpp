/*
 * Holds the login and the registration page in one frame and switches between them. viewDidLoad
 * creates both pages, makes this view their delegate and displays the login page; later switches
 * come from the pages through the delegate methods or from notifications. Notices posted by name
 * arrive here too and are shown as toasts.
 */
#include "UI/Login/KRLoginBoxView.h"

#include "Platform/QSNotification.h"
#include "UI/Login/KRLoginViewController.h"
#include "UI/Login/KRRegisterViewController.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QVBoxLayout>

STORYBOARD_SCREEN("Login", KRLoginBoxView)

KRLoginBoxView::KRLoginBoxView(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("KRLoginBoxView"));
}

void KRLoginBoxView::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    customBoxView = new ContentFrame(this);
    customBoxView->setObjectName(QStringLiteral("customBoxView"));
    layout->addWidget(customBoxView);

    const Storyboard &board = Storyboard::named(QStringLiteral("Login"));
    auto *login =
        board.instantiateAs<KRLoginViewController>(QStringLiteral("KRLoginViewController"));
    if (login) {
        // The delegate is set before the page is displayed, so the page can already reach this
        // view when it appears.
        login->delegate = this;
        login->setParent(customBoxView);
        displayViewController(login);
    }
    // Appended even when null, so that registration keeps index 1 if the login page could not be
    // created.
    viewControllers.append(login);
    auto *registration =
        board.instantiateAs<KRRegisterViewController>(QStringLiteral("KRRegisterViewController"));
    if (registration) {
        registration->delegate = this;
        registration->setParent(customBoxView);
        // Stays hidden until jumpToRegister() asks for it.
        registration->hide();
    }
    viewControllers.append(registration);

    // Page changes asked for by name; nothing in the client posts them today.
    QSNotification::observe(this, NotificationNames::JumpToRegist,
                            [this](const QVariant &) { jumpToRegister(); });
    QSNotification::observe(this, NotificationNames::BackToLogin,
                            [this](const QVariant &) { jumpToLogin(); });
    // The payload has to be a QString, as AccountNotices posts it; other types are ignored.
    QSNotification::observe(this, NotificationNames::LoginShowHubMsg, [this](const QVariant &info) {
        if (info.typeId() == QMetaType::QString)
            showHubMsg(info.toString());
    });
}

void KRLoginBoxView::displayViewController(ViewController *vc)
{
    // The frame exists only once viewDidLoad has run; an earlier call does nothing.
    if (customBoxView)
        customBoxView->displayViewController(vc);
}

void KRLoginBoxView::jumpToLogin()
{
    // value() gives a null pointer instead of failing on a short list, and the QPointer entries
    // turn null if a page is destroyed.
    displayViewController(viewControllers.value(0));
}

void KRLoginBoxView::jumpToRegister()
{
    displayViewController(viewControllers.value(1));
}

void KRLoginBoxView::showHubMsg(const QString &text)
{
    Toast::showText(this, text);
}
