// The account and catalogue operations that have a method of their own: login, registration,
// the province and city lists, with the checks made before anything is sent. Outcomes are
// typed; the screens and the command line word them.
#pragma once

#include "Network/ApiTransport.h"
#include "Network/LoginReply.h"
#include "Network/ReplyEnvelope.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a login or registration ended.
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
    // What was wrong with the input (Invalid) or with a good answer (Failed); None otherwise.
    enum Problem {
        None,
        BadUserName,       // not a letter followed by 5 to 20 letters or digits
        BadPassword,       // the login's password is not 6 to 30 characters long
        BadPasswordFormat, // a registration password is not 6 to 30 characters long
        PasswordsDiffer,   // the registration's two passwords differ
        IncompleteAnswer,  // the login answer lacks the session or the account dictionary
        NotSaved,          // the account data could not be written (message says why)
    };
    Outcome outcome = Failed;
    Problem problem = None;
    QString code; // the service's code (Overtop, Refused)
    // The service's message (Succeeded, Overtop, Refused, Unanswered), the transport's
    // description (Failed without a problem), or why the data could not be saved (NotSaved).
    QString message;
};

class LoginClient : public QObject
{
    Q_OBJECT
public:
    using ResultBlock = std::function<void(const AccountResult &result)>;

    static LoginClient &share();

    // The province names; a refusal shows the service's message as the standard notice, an
    // error goes to error when given, else its description is the standard notice.
    void fetchProvinces(std::function<void(const QStringList &)> infoList,
                        ApiTransport::ErrorBlock error = {});
    // The city names of province, with the same notices.
    void fetchCities(const QString &province, std::function<void(const QStringList &)> infoList,
                     ApiTransport::ErrorBlock error = {});

    // Login and registration: done receives the outcome. The input is checked first and
    // nothing is sent for an invalid one; a successful login is reported once its session and
    // account data are stored.
    void login(const QString &username, const QString &password, ResultBlock done);
    void registerAccount(const QString &username, const QString &password,
                         const QString &repassword, ResultBlock done);

    // Input checks; each returns what is wrong with the input, or nothing.
    static bool isValidUserName(const QString &username);
    static std::optional<AccountResult::Problem> loginInputProblem(const QString &username,
                                                                   const QString &password);
    static std::optional<AccountResult::Problem>
    registrationInputProblem(const QString &username, const QString &password,
                             const QString &repassword);

    // Stores what a password login answer carries (session, version, account data, password);
    // full = false for an "overtop" answer, which leaves isSuper, isPay and loginInfo alone.
    // Nothing when stored; else the failure: the answer lacks the session or the account
    // dictionary, or the account data could not be saved (no session is kept then).
    static std::optional<AccountResult> storeLoginAnswer(const LoginReply &answer,
                                                         const QString &password, bool full,
                                                         std::function<void()> stored);

    // The standard notice: the service's message or the error's description.
    static void showStandardNotice(const QString &text);

private:
    LoginClient() = default;
    static ApiTransport::ErrorBlock errorOrNotice(ApiTransport::ErrorBlock error);
};
