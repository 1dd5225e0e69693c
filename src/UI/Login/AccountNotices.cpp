/*
 * Runs logins and registrations through the shared LoginClient and turns their results into words
 * for the user. failureText picks the text, and the outcome decides the channel: UserNotice, or a
 * LoginShowHubMsg notification that the login window's content view shows as a toast. The caller's
 * callback runs only on success, and an unanswered request ends without a notice.
 */
#include "UI/Login/AccountNotices.h"

#include "Platform/QSNotification.h"
#include "Platform/UserNotice.h"
#include "UI/Shell/NotificationNames.h"

namespace {

// The text travels as the notification's payload, so this code needs no pointer to the login
// window.
void showLoginNotice(const QString &text)
{
    QSNotification::post(NotificationNames::LoginShowHubMsg, text);
}

} // namespace

// Only NotSaved uses why; the other problems have fixed texts.
QString AccountNotices::problemText(AccountResult::Problem problem, const QString &why)
{
    switch (problem) {
    case AccountResult::None:
        break;
    case AccountResult::BadUserName:
        return tr("请输入正确的用户名");
    case AccountResult::BadPassword:
        return tr("请输入正确的密码");
    case AccountResult::BadPasswordFormat:
        return tr("密码格式不正确");
    case AccountResult::PasswordsDiffer:
        return tr("两次密码输入不一致");
    case AccountResult::IncompleteAnswer:
        return tr("登录失败，请稍后重试");
    case AccountResult::NotSaved:
        return tr("无法保存登录信息：%1").arg(why);
    }
    // Reached for None, which has no words. With no default case in the switch, compilers can warn
    // when a new problem is left out.
    return QString();
}

QString AccountNotices::failureText(const AccountResult &result)
{
    // A problem takes precedence over the message. For NotSaved the message is still used, as the
    // reason: "disk full" gives "无法保存登录信息：disk full".
    if (result.problem != AccountResult::None)
        return problemText(result.problem, result.message);
    return result.message;
}

void AccountNotices::login(const QString &username, const QString &password,
                           std::function<void()> loggedIn)
{
    // The callback is moved into the handler, which may outlive this call. An empty loggedIn is
    // allowed and skipped.
    LoginClient::share().login(username, password,
                               [loggedIn = std::move(loggedIn)](const AccountResult &r) {
                                   switch (r.outcome) {
                                   case AccountResult::Succeeded:
                                       if (loggedIn)
                                           loggedIn();
                                       break;
                                   // Shares the silent exit with Unanswered: loggedIn is not run,
                                   // so a caller gets no sign of this outcome.
                                   case AccountResult::Overtop:
                                       // The session is kept, but the login screen stays where it
                                       // is.
                                   case AccountResult::Unanswered:
                                       break;
                                   case AccountResult::Invalid:
                                       UserNotice::show(failureText(r));
                                       break;
                                   case AccountResult::Refused:
                                   case AccountResult::Failed:
                                       showLoginNotice(failureText(r));
                                       break;
                                   }
                               });
}

void AccountNotices::registerAccount(const QString &username, const QString &password,
                                     const QString &repassword, std::function<void()> registered)
{
    LoginClient::share().registerAccount(
        username, password, repassword,
        [registered = std::move(registered)](const AccountResult &r) {
            if (r.outcome == AccountResult::Succeeded) {
                // The notice is raised before registered runs, so it does not depend on what the
                // callback does with the page.
                UserNotice::show(tr("注册成功"));
                if (registered)
                    registered();
            } else if (r.outcome != AccountResult::Unanswered) {
                showLoginNotice(failureText(r));
            }
        });
}
