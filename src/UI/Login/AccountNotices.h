// What the login window tells a user about a login or a registration: the words for each
// outcome, shown as the standard notice (input refused, registered) or as the login window's
// own notice (refused by the service, failed).
#pragma once

#include "Client/LoginClient.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class AccountNotices
{
    Q_DECLARE_TR_FUNCTIONS(AccountNotices)
public:
    // The words for a problem; why completes NotSaved.
    static QString problemText(AccountResult::Problem problem, const QString &why = QString());
    // The text a failed login or registration shows: its problem, else the message it carries.
    static QString failureText(const AccountResult &result);

    // A password login with the window's notices; loggedIn runs once it succeeded.
    static void login(const QString &username, const QString &password,
                      std::function<void()> loggedIn);
    // A registration with the window's notices; registered runs once it succeeded.
    static void registerAccount(const QString &username, const QString &password,
                                const QString &repassword, std::function<void()> registered);
};
