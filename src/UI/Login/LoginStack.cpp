/*
 * Holds the login page and the registration page in one ContentFrame and swaps them when either
 * page signals that the other is wanted. Both pages are built once, in the constructor, and each
 * switch hands the same widget to the frame again.
 */
#include "UI/Login/LoginStack.h"

#include "Platform/QSNotification.h"
#include "UI/Login/LoginPage.h"
#include "UI/Login/RegistrationPage.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/Toast.h"

#include <QVBoxLayout>

LoginStack::LoginStack(QWidget *parent)
    : QWidget(parent), m_frame(new ContentFrame(this)), m_loginPage(new LoginPage(m_frame)),
      m_registrationPage(new RegistrationPage(m_frame))
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("LoginStack"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame->setObjectName(QStringLiteral("contentFrame"));
    layout->addWidget(m_frame);

    connect(m_loginPage, &LoginPage::registrationRequested, this,
            &LoginStack::showRegistrationPage);
    connect(m_registrationPage, &RegistrationPage::loginRequested, this,
            &LoginStack::showLoginPage);
    // A child widget shows together with its parent unless it was hidden explicitly, so the page
    // that is not first is hidden by hand.
    m_registrationPage->hide();
    m_frame->setContentView(m_loginPage);

    // A notice whose payload is not a QString is ignored.
    QSNotification::observe(this, NotificationNames::LoginShowHubMsg, [this](const QVariant &info) {
        if (info.typeId() == QMetaType::QString)
            showToast(info.toString());
    });
}

void LoginStack::showLoginPage()
{
    m_frame->setContentView(m_loginPage);
}

void LoginStack::showRegistrationPage()
{
    m_frame->setContentView(m_registrationPage);
}

void LoginStack::showToast(const QString &text)
{
    Toast::showText(this, text);
}
