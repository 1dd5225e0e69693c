// Login, registration and the list operations with their input checks.
#include "Client/LoginClient.h"

#include "Network/ApiTransport.h"
#include "Network/JsonNumber.h"
#include "Network/LoginSession.h"
#include "Network/PlaceListReply.h"
#include "Network/ServiceEndpoints.h"
#include "Network/ServiceParameters.h"
#include "Platform/UserNotice.h"
#include "Storage/AccountPassword.h"
#include "Storage/Settings.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

// Characters as the user sees them: a letter with its accent marks, or an emoji sequence,
// counts once.
int characterCount(const QString &text)
{
    // toNextBoundary gives the position after each grapheme and -1 when none is left, so "e" with
    // a combining accent counts 1 and an empty text 0.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

bool passwordLengthOk(const QString &password)
{
    // Login accepts what registration accepts, so every registered account can log in.
    const int n = characterCount(password);
    // Both ends are allowed: 6 and 30 characters pass, 5 and 31 fail.
    return n >= 6 && n <= 30;
}

// Reads an account field that may arrive as a JSON string or a number; a value that is neither
// gives an empty text, so callers cannot tell a missing field from an empty one.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    JsonNumber number;
    if (JsonNumber::fromJson(value, &number))
        return number.toText();
    return QString();
}

} // namespace

LoginClient &LoginClient::share()
{
    // Built on the first call. As a QObject it belongs to the thread that makes that call.
    static LoginClient instance;
    return instance;
}

bool LoginClient::isValidUserName(const QString &username)
{
    // A match anywhere in the text is enough.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][0-9A-Za-z]{5,20}"),
                                            QRegularExpression::CaseInsensitiveOption);
    // One letter with at least five letters or digits right after it is needed: "abc123" passes,
    // "ab12" does not.
    return pattern.match(username).hasMatch();
}

std::optional<AccountResult::Problem> LoginClient::loginInputProblem(const QString &username,
                                                                     const QString &password)
{
    // The name is checked first, so with both inputs wrong only BadUserName is reported.
    if (!isValidUserName(username))
        return AccountResult::BadUserName;
    if (!passwordLengthOk(password))
        return AccountResult::BadPassword;
    return std::nullopt;
}

std::optional<AccountResult::Problem>
LoginClient::registrationInputProblem(const QString &username, const QString &password,
                                      const QString &repassword)
{
    if (!isValidUserName(username))
        return AccountResult::BadUserName;
    // Both lengths are checked before the two are compared: "secret1" with "abc" gives
    // BadPasswordFormat, not PasswordsDiffer.
    if (!passwordLengthOk(password) || !passwordLengthOk(repassword))
        return AccountResult::BadPasswordFormat;
    if (password != repassword)
        return AccountResult::PasswordsDiffer;
    return std::nullopt;
}

// Static, so the reply handlers below can call it without capturing the client.
void LoginClient::showStandardNotice(const QString &text)
{
    UserNotice::show(text);
}

// Works in a fixed order: check the answer, set the session, write the settings, then hand the
// password to the secret store. A returned failure means stored will not be called; nullopt means
// the end is reported through stored. A caller must therefore report from one of the two, not
// both.
std::optional<AccountResult> LoginClient::storeLoginAnswer(const LoginReply &answer,
                                                           const QString &password, bool full,
                                                           std::function<void()> stored)
{
    const QJsonValue data = answer.ret_data.value_or(QJsonValue());
    const QJsonObject retData = data.toObject();
    const QJsonValue sessionId = retData.value(QStringLiteral("session_id"));
    const QJsonValue infoValue = retData.value(QStringLiteral("info"));
    // Every check comes before the first change, so an incomplete answer leaves the session and
    // settings of before untouched. An empty session_id counts as missing. data.isObject() is
    // tested here because toObject() above turns any other type into an empty object without
    // complaint.
    if (!data.isObject() || !sessionId.isString() || sessionId.toString().isEmpty() ||
        !infoValue.isObject())
        return AccountResult{AccountResult::Failed, AccountResult::IncompleteAnswer,
                             answer.code.value_or(QString()), QString()};
    const QJsonObject info = infoValue.toObject();

    LoginSession &source = LoginSession::share();
    source.setSession(sessionId.toString());
    // This key is not among the required ones: when it is absent, toString() gives an empty text
    // and the login goes on.
    source.setNetVersion(retData.value(QStringLiteral("MAC_UP_VERSION_IN")).toString());
    if (full) {
        LoginSession::share().setIsSuper(textOf(info.value(QStringLiteral("is_super"))));
        LoginSession::share().setIsPay(textOf(info.value(QStringLiteral("is_pay"))));
        source.setLoginInfo(info);
    }
    QString why;
    // The chain stops at the first write that fails, so the later keys are not tried and why is
    // left as that write set it.
    if (!Settings::setValue(Settings::Phone, textOf(info.value(QStringLiteral("phone"))), &why) ||
        !Settings::setValue(Settings::Uid, textOf(info.value(QStringLiteral("id"))), &why) ||
        !Settings::setValue(Settings::UserName, textOf(info.value(QStringLiteral("username"))),
                            &why)) {
        // A session whose account data is not on the disk would sign later requests with the
        // previous account's uid and name.
        source.setSession(std::nullopt);
        return AccountResult{AccountResult::Failed, AccountResult::NotSaved,
                             answer.code.value_or(QString()), why};
    }
    // The secret store answers later; the caller goes on once the password is kept.
    AccountPassword::write(password, [stored = std::move(stored)](bool) {
        // stored may be empty, and calling an empty std::function throws.
        if (stored)
            stored();
    });
    return std::nullopt;
}

// Checks the input, sends it, stores the answer and reports. For invalid input done runs before
// this method returns; otherwise it is called from a reply handler or from the password store's
// callback. done is called without a test, so it must not be empty.
void LoginClient::login(const QString &username, const QString &password, ResultBlock done)
{
    if (const auto problem = loginInputProblem(username, password)) {
        done({AccountResult::Invalid, *problem, QString(), QString()});
        return;
    }
    // The four handlers take, in order, an accepted answer, a refusal, a request error and an
    // answer that is neither accepted nor refused.
    ApiTransport::share().request<LoginReply>(
        ServiceEndpoints::url(ServiceEndpoints::Login),
        ServiceParameters::login(username, password),
        [password, done](const LoginReply &answer) {
            // "overtop" arrives as an accepted answer, so it is told apart here by its code. code
            // is optional; an absent one compares unequal and counts as a plain success.
            const bool overtop = answer.code == QStringLiteral("overtop");
            const AccountResult result{overtop ? AccountResult::Overtop : AccountResult::Succeeded,
                                       AccountResult::None, answer.code.value_or(QString()),
                                       answer.msg.value_or(QString())};
            // The callback holds copies of done and result because it can run after this handler
            // has returned. Success is reported there and failure below, so done is called on one
            // path only.
            if (const auto failure =
                    storeLoginAnswer(answer, password, !overtop, [done, result] { done(result); }))
                done(*failure);
        },
        [done](const QString &code, const QString &msg) {
            done({AccountResult::Refused, AccountResult::None, code, msg});
        },
        [done](const RequestError &error) {
            done({AccountResult::Failed, AccountResult::None, QString(),
                  error.localizedDescription()});
        },
        [done](const LoginReply &answer) {
            done({AccountResult::Unanswered, AccountResult::None, answer.code.value_or(QString()),
                  answer.msg.value_or(QString())});
        });
}

// Follows the same path as login but stores nothing: neither session nor password is set here, so
// a new account still has to log in. done must not be empty here either.
void LoginClient::registerAccount(const QString &username, const QString &password,
                                  const QString &repassword, ResultBlock done)
{
    if (const auto problem = registrationInputProblem(username, password, repassword)) {
        done({AccountResult::Invalid, *problem, QString(), QString()});
        return;
    }
    ApiTransport::share().request<ReplyEnvelope>(
        ServiceEndpoints::url(ServiceEndpoints::Register),
        ServiceParameters::registration(username, password, repassword),
        [done](const ReplyEnvelope &answer) {
            done({AccountResult::Succeeded, AccountResult::None, answer.code.value_or(QString()),
                  answer.msg.value_or(QString())});
        },
        [done](const QString &code, const QString &msg) {
            done({AccountResult::Refused, AccountResult::None, code, msg});
        },
        [done](const RequestError &error) {
            done({AccountResult::Failed, AccountResult::None, QString(),
                  error.localizedDescription()});
        },
        [done](const ReplyEnvelope &answer) {
            done({AccountResult::Unanswered, AccountResult::None, answer.code.value_or(QString()),
                  answer.msg.value_or(QString())});
        });
}

void LoginClient::fetchProvinces(std::function<void(const QStringList &)> infoList,
                                 ApiTransport::ErrorBlock error)
{
    ApiTransport::share().request<PlaceListReply>(
        ServiceEndpoints::url(ServiceEndpoints::GetProvince), std::nullopt,
        [infoList = std::move(infoList)](const PlaceListReply &answer) {
            // An accepted answer without ret_data still calls infoList, with an empty list.
            if (infoList)
                infoList(answer.ret_data.value_or(QStringList()));
        },
        [](const QString &, const QString &msg) { showStandardNotice(msg); },
        errorOrNotice(std::move(error)));
}

// Works as fetchProvinces does, with the province as parameter. A refusal goes to the notice even
// when error is given; error hears only of request errors.
void LoginClient::fetchCities(const QString &province,
                              std::function<void(const QStringList &)> infoList,
                              ApiTransport::ErrorBlock error)
{
    ApiTransport::share().request<PlaceListReply>(
        ServiceEndpoints::url(ServiceEndpoints::GetCity), ServiceParameters::cities(province),
        [infoList = std::move(infoList)](const PlaceListReply &answer) {
            if (infoList)
                infoList(answer.ret_data.value_or(QStringList()));
        },
        [](const QString &, const QString &msg) { showStandardNotice(msg); },
        errorOrNotice(std::move(error)));
}

ApiTransport::ErrorBlock LoginClient::errorOrNotice(ApiTransport::ErrorBlock error)
{
    // Chosen when the request is made, not when it fails, so the transport is handed a callable
    // handler in either case.
    if (error)
        return error;
    return [](const RequestError &e) { showStandardNotice(e.localizedDescription()); };
}
