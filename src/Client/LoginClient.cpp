// Login, registration and the list operations with their input checks and notices.
#include "Client/LoginClient.h"

#include "Network/ApiTransport.h"
#include "Network/JsonNumber.h"
#include "Network/LoginSession.h"
#include "Network/PlaceListReply.h"
#include "Network/ServiceEndpoints.h"
#include "Network/ServiceParameters.h"
#include "Platform/QSNotification.h"
#include "Platform/UserNotice.h"
#include "Storage/KRSaver.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

const QString LoginShowHubMsg = QStringLiteral("LoginShowHubMsg");
// Shown when a login answer lacks the session or the account dictionary.
const QString IncompleteLoginAnswer = QStringLiteral("登录失败，请稍后重试");

// Characters as the user sees them: a letter with its accent marks, or an emoji sequence,
// counts once.
int characterCount(const QString &text)
{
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
    return n >= 6 && n <= 30;
}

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
    static LoginClient instance;
    return instance;
}

bool LoginClient::isValidUserName(const QString &username)
{
    // A match anywhere in the text is enough.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][0-9A-Za-z]{5,20}"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(username).hasMatch();
}

std::optional<QString> LoginClient::loginInputProblem(const QString &username,
                                                      const QString &password)
{
    if (!isValidUserName(username))
        return QStringLiteral("请输入正确的用户名");
    if (!passwordLengthOk(password))
        return QStringLiteral("请输入正确的密码");
    return std::nullopt;
}

std::optional<QString> LoginClient::registrationInputProblem(const QString &username,
                                                             const QString &password,
                                                             const QString &repassword)
{
    if (!isValidUserName(username))
        return QStringLiteral("请输入正确的用户名");
    if (!passwordLengthOk(password) || !passwordLengthOk(repassword))
        return QStringLiteral("密码格式不正确");
    if (password != repassword)
        return QStringLiteral("两次密码输入不一致");
    return std::nullopt;
}

void LoginClient::showStandardNotice(const QString &text)
{
    UserNotice::show(text);
}

void LoginClient::postLoginNotice(const QString &text)
{
    QSNotification::post(LoginShowHubMsg, text);
}

QString LoginClient::notSavedText(const QString &why)
{
    return QStringLiteral("无法保存登录信息：%1").arg(why);
}

std::optional<QString> LoginClient::storeLoginAnswer(const LoginReply &answer,
                                                     const QString &password, bool full,
                                                     std::function<void()> stored)
{
    const QJsonValue data = answer.ret_data.value_or(QJsonValue());
    const QJsonObject retData = data.toObject();
    const QJsonValue sessionId = retData.value(QStringLiteral("session_id"));
    const QJsonValue infoValue = retData.value(QStringLiteral("info"));
    if (!data.isObject() || !sessionId.isString() || sessionId.toString().isEmpty() ||
        !infoValue.isObject())
        return IncompleteLoginAnswer;
    const QJsonObject info = infoValue.toObject();

    LoginSession &source = LoginSession::share();
    KRSaver &saver = KRSaver::share();
    source.setSession(sessionId.toString());
    source.setNetVersion(retData.value(QStringLiteral("MAC_UP_VERSION_IN")).toString());
    if (full) {
        saver.setIsSuper(textOf(info.value(QStringLiteral("is_super"))));
        saver.setIsPay(textOf(info.value(QStringLiteral("is_pay"))));
        source.setLoginInfo(info);
    }
    QString why;
    if (!saver.setPhoneWithPhone(textOf(info.value(QStringLiteral("phone"))), &why) ||
        !saver.setUidWithUid(textOf(info.value(QStringLiteral("id"))), &why) ||
        !saver.setUserNameWithUsername(textOf(info.value(QStringLiteral("username"))), &why)) {
        // A session whose account data is not on the disk would sign later requests with the
        // previous account's uid and name.
        source.setSession(std::nullopt);
        return notSavedText(why);
    }
    // The secret store answers later; the caller goes on once the password is kept.
    saver.setPasswordWithPassword(password, [stored = std::move(stored)](bool) {
        if (stored)
            stored();
    });
    return std::nullopt;
}

void LoginClient::login(const QString &username, const QString &password, ResultBlock done)
{
    if (const auto problem = loginInputProblem(username, password)) {
        done({AccountResult::Invalid, QString(), *problem});
        return;
    }
    ApiTransport::share().request<LoginReply>(
        ServiceEndpoints::url(ServiceEndpoints::Login),
        ServiceParameters::login(username, password),
        [password, done](const LoginReply &answer) {
            const bool overtop = answer.code == QStringLiteral("overtop");
            const AccountResult result{overtop ? AccountResult::Overtop : AccountResult::Succeeded,
                                       answer.code.value_or(QString()),
                                       answer.msg.value_or(QString())};
            if (const auto problem =
                    storeLoginAnswer(answer, password, !overtop, [done, result] { done(result); }))
                done({AccountResult::Failed, answer.code.value_or(QString()), *problem});
        },
        [done](const QString &code, const QString &msg) {
            done({AccountResult::Refused, code, msg});
        },
        [done](const RequestError &error) {
            done({AccountResult::Failed, QString(), error.localizedDescription()});
        },
        [done](const LoginReply &answer) {
            done({AccountResult::Unanswered, answer.code.value_or(QString()),
                  answer.msg.value_or(QString())});
        });
}

void LoginClient::loginWithNotices(const QString &username, const QString &password,
                                   std::function<void()> completion)
{
    login(username, password, [completion = std::move(completion)](const AccountResult &r) {
        switch (r.outcome) {
        case AccountResult::Succeeded:
            if (completion)
                completion();
            break;
        case AccountResult::Overtop:
            // The session is kept, but the login screen stays where it is.
        case AccountResult::Unanswered:
            break;
        case AccountResult::Invalid:
            showStandardNotice(r.message);
            break;
        case AccountResult::Refused:
        case AccountResult::Failed:
            postLoginNotice(r.message);
            break;
        }
    });
}

void LoginClient::registerAccount(const QString &username, const QString &password,
                                  const QString &repassword, ResultBlock done)
{
    if (const auto problem = registrationInputProblem(username, password, repassword)) {
        done({AccountResult::Invalid, QString(), *problem});
        return;
    }
    ApiTransport::share().request<ReplyEnvelope>(
        ServiceEndpoints::url(ServiceEndpoints::Register),
        ServiceParameters::registration(username, password, repassword),
        [done](const ReplyEnvelope &answer) {
            done({AccountResult::Succeeded, answer.code.value_or(QString()),
                  QStringLiteral("注册成功")});
        },
        [done](const QString &code, const QString &msg) {
            done({AccountResult::Refused, code, msg});
        },
        [done](const RequestError &error) {
            done({AccountResult::Failed, QString(), error.localizedDescription()});
        },
        [done](const ReplyEnvelope &answer) {
            done({AccountResult::Unanswered, answer.code.value_or(QString()),
                  answer.msg.value_or(QString())});
        });
}

void LoginClient::registerWithNotices(const QString &username, const QString &password,
                                      const QString &repassword, const QString &verifyImg,
                                      std::function<void()> success)
{
    Q_UNUSED(verifyImg)
    registerAccount(username, password, repassword,
                    [success = std::move(success)](const AccountResult &r) {
                        if (r.outcome == AccountResult::Succeeded) {
                            showStandardNotice(r.message);
                            if (success)
                                success();
                        } else if (r.outcome != AccountResult::Unanswered) {
                            postLoginNotice(r.message);
                        }
                    });
}

void LoginClient::fetchProvinces(std::function<void(const QStringList &)> infoList,
                                 ApiTransport::ErrorBlock error)
{
    ApiTransport::share().request<PlaceListReply>(
        ServiceEndpoints::url(ServiceEndpoints::GetProvince), std::nullopt,
        [infoList = std::move(infoList)](const PlaceListReply &answer) {
            if (infoList)
                infoList(answer.ret_data.value_or(QStringList()));
        },
        [](const QString &, const QString &msg) { showStandardNotice(msg); },
        errorOrNotice(std::move(error)));
}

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
    if (error)
        return error;
    return [](const RequestError &e) { showStandardNotice(e.localizedDescription()); };
}
