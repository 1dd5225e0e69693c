#include "UI/Login/LoginStack.h"

#include "Platform/QSNotification.h"
#include "UI/Login/LoginPage.h"
#include "UI/Login/RegistrationPage.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/Storyboard.h"
#include "UI/Toolkit/Toast.h"

#include <QVBoxLayout>

STORYBOARD_SCREEN("Login", LoginStack)

LoginStack::LoginStack(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("LoginStack"));
}

void LoginStack::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    contentFrame = new ContentFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    layout->addWidget(contentFrame);

    const Storyboard &board = Storyboard::named(QStringLiteral("Login"));
    auto *login = board.instantiateAs<LoginPage>(QStringLiteral("LoginPage"));
    if (login) {
        connect(login, &LoginPage::registrationRequested, this, &LoginStack::showRegistrationPage);
        login->setParent(contentFrame);
        displayViewController(login);
    }
    viewControllers.append(login);
    auto *registration = board.instantiateAs<RegistrationPage>(QStringLiteral("RegistrationPage"));
    if (registration) {
        connect(registration, &RegistrationPage::loginRequested, this, &LoginStack::showLoginPage);
        registration->setParent(contentFrame);
        registration->hide();
    }
    viewControllers.append(registration);

    // Page changes asked for by name; nothing in the client posts them today.
    QSNotification::observe(this, NotificationNames::JumpToRegist,
                            [this](const QVariant &) { showRegistrationPage(); });
    QSNotification::observe(this, NotificationNames::BackToLogin,
                            [this](const QVariant &) { showLoginPage(); });
    QSNotification::observe(this, NotificationNames::LoginShowHubMsg, [this](const QVariant &info) {
        if (info.typeId() == QMetaType::QString)
            showToast(info.toString());
    });
}

void LoginStack::displayViewController(ViewController *vc)
{
    if (contentFrame)
        contentFrame->displayViewController(vc);
}

void LoginStack::showLoginPage()
{
    displayViewController(viewControllers.value(0));
}

void LoginStack::showRegistrationPage()
{
    displayViewController(viewControllers.value(1));
}

void LoginStack::showToast(const QString &text)
{
    Toast::showText(this, text);
}
