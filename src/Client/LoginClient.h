// The account and catalogue operations that have a method of their own: login, registration,
// the province and city lists and the usage list, with the checks made before anything is sent
// and the notices shown for their failures.
#pragma once

#include "Network/ApiTransport.h"
#include "Network/LoginReply.h"
#include "Network/ReplyEnvelope.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a login or registration ended, for callers that report more than the notices do.
struct AccountResult
{
    enum Outcome {
        Succeeded,  // logged in or registered
        Overtop,    // the service answered "overtop": the session is stored, the login waits
        Invalid,    // refused before sending: the input failed a check
        Refused,    // the service refused (ret 1)
        Failed,     // transport failure, undecodable or incomplete answer
        Unanswered, // an answer with a ret other than 0 or 1: the screens show nothing
    };
    Outcome outcome = Failed;
    QString code;    // the service's code (Overtop, Refused)
    QString message; // the text for the user
};

class LoginClient : public QObject
{
    Q_OBJECT
public:
    using ResultBlock = std::function<void(const AccountResult &result)>;

    static LoginClient &share();

    // Password login; completion runs after the session and the account data are stored.
    // Input problems show the standard notice; refusals and errors post "LoginShowHubMsg".
    void loginWithNotices(const QString &username, const QString &password,
                          std::function<void()> completion);
    // Registration; success after the "注册成功" notice. Failures post "LoginShowHubMsg".
    // verifyImg (the captcha text) is not sent.
    void registerWithNotices(const QString &username, const QString &password,
                             const QString &repassword, const QString &verifyImg,
                             std::function<void()> success);
    // The province names; failures show the standard notice, or go to error when given.
    void fetchProvinces(std::function<void(const QStringList &)> infoList,
                        ApiTransport::ErrorBlock error = {});
    // The city names of province; failures show the standard notice, or go to error.
    void fetchCities(const QString &province, std::function<void(const QStringList &)> infoList,
                     ApiTransport::ErrorBlock error = {});

    // Login and registration without notices: done receives the outcome.
    void login(const QString &username, const QString &password, ResultBlock done);
    void registerAccount(const QString &username, const QString &password,
                         const QString &repassword, ResultBlock done);

    // Input checks; each returns the message shown for a refused input, or nothing.
    static bool isValidUserName(const QString &username);
    static std::optional<QString> loginInputProblem(const QString &username,
                                                    const QString &password);
    static std::optional<QString> registrationInputProblem(const QString &username,
                                                           const QString &password,
                                                           const QString &repassword);

    // Stores what a password login answer carries (session, version, account data, password);
    // full = false for an "overtop" answer, which leaves isSuper, isPay and loginInfo alone.
    // Nothing when stored; else the text for the user: the answer lacks the session or the
    // account dictionary, or the account data could not be saved (no session is kept then).
    static std::optional<QString> storeLoginAnswer(const LoginReply &answer,
                                                   const QString &password, bool full,
                                                   std::function<void()> stored);
    // The text for account data that could not be saved, with the reason.
    static QString notSavedText(const QString &why);

    // The standard notice: the service's message or the error's description.
    static void showStandardNotice(const QString &text);
    // The login notice: "LoginShowHubMsg" with the message for the login window's screens.
    static void postLoginNotice(const QString &text);

private:
    LoginClient() = default;
    static ApiTransport::ErrorBlock errorOrNotice(ApiTransport::ErrorBlock error);
};
