// The one door to the service API: signs every request with the eleven "qs-" headers, posts its
// parameters as JSON and hands the typed answer to exactly one of three callbacks.
#pragma once

#include "Network/JsonRecord.h"
#include "Network/ReplyEnvelope.h"
#include "Network/RequestError.h"
#include "Platform/HttpClient.h"

#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcApiTransport)

class ApiTransport : public QObject
{
    Q_OBJECT
public:
    using Headers = HttpClient::Headers;
    template <typename Record> using SuccessBlock = std::function<void(const Record &record)>;
    using FailBlock = std::function<void(const QString &code, const QString &msg)>;
    using ErrorBlock = std::function<void(const RequestError &error)>;

    // What an answer record leads to.
    enum class Outcome {
        Success, // ret 0, or ret 1 with code "overtop"
        Fail,    // ret 1 with any other code
        None,    // any other ret, or none: no callback at all
    };

    // The shared instance, created on first use; main thread only.
    static ApiTransport &share();

    // The signing key appended to every signature text.
    QString secuKey() const;

    // The guest header set: no session fields, empty strings in their place.
    Headers getHeaderSign() const;
    // The session header set: session id, user id and user name filled in and signed.
    Headers getLoginHeaderSign() const;

    // Posts params (none when absent) as JSON with the header set that the current session
    // selects, maps the answer onto Record and calls exactly one callback, or none when the
    // answer's ret is neither 0 nor 1. Callbacks may be empty.
    template <typename Record>
    void request(const QString &url, const std::optional<QJsonObject> &params,
                 SuccessBlock<Record> success, FailBlock fail, ErrorBlock error)
    {
        request<Record>(url, params, std::move(success), std::move(fail), std::move(error), {});
    }
    // The same, and unanswered is called for an answer whose ret is neither 0 nor 1, so a
    // caller that must end a waiting state (the command line) learns of it.
    template <typename Record>
    void request(const QString &url, const std::optional<QJsonObject> &params,
                 SuccessBlock<Record> success, FailBlock fail, ErrorBlock error,
                 SuccessBlock<Record> unanswered);

    // The parts of the signature, shared with the reference service and the tests.
    // Unix time in whole seconds, ten digits.
    static QString timestamp();
    static QString timestamp(double secondsSince1970);
    // MD5 of the installation identifier.
    static QString unionId(const QString &installationId);
    static QString guestSignatureText(const QString &timestamp, const QString &unionId,
                                      const QString &key);
    static QString sessionSignatureText(const QString &sessionId, const QString &timestamp,
                                        const QString &uid, const QString &unionId,
                                        const QString &username, const QString &key);
    static Headers guestHeaders(const QString &timestamp, const QString &unionId,
                                const QString &key);
    static Headers sessionHeaders(const QString &sessionId, const QString &uid,
                                  const QString &username, const QString &timestamp,
                                  const QString &unionId, const QString &key);

    static Outcome dispatch(const ReplyEnvelope &record);

    // Told of every refusal before its fail callback; a "timeout" refusal of a request that
    // carried a session means the service has forgotten it.
    void noteRefusal(const QString &code);

Q_SIGNALS:
    // The service refused a request because the session has expired (code "timeout").
    void sessionExpired();

private:
    ApiTransport() = default;

    // Posts with the header set of the moment; the completion sees the raw exchange.
    void post(const QString &url, const std::optional<QJsonObject> &params,
              HttpClient::Completion completion);
    static RequestError transportError(const HttpResponse &response);
    static RequestError decodingError(const QString &description);
};

template <typename Record>
void ApiTransport::request(const QString &url, const std::optional<QJsonObject> &params,
                           SuccessBlock<Record> success, FailBlock fail, ErrorBlock error,
                           SuccessBlock<Record> unanswered)
{
    static_assert(std::is_base_of_v<ReplyEnvelope, Record>, "answers are envelopes");
    post(url, params,
         [success = std::move(success), fail = std::move(fail), error = std::move(error),
          unanswered = std::move(unanswered)](const HttpResponse &response) {
             if (!response.ok()) {
                 if (error)
                     error(transportError(response));
                 return;
             }
             QString why;
             const std::optional<Record> record = JsonRecord::fromJson<Record>(response.body, &why);
             if (!record) {
                 if (error)
                     error(decodingError(why));
                 return;
             }
             switch (dispatch(*record)) {
             case Outcome::Success:
                 if (success)
                     success(*record);
                 break;
             case Outcome::Fail:
                 ApiTransport::share().noteRefusal(record->code.value_or(QString()));
                 if (fail)
                     fail(record->code.value_or(QString()), record->msg.value_or(QString()));
                 break;
             case Outcome::None:
                 qCDebug(lcApiTransport) << "answer without a usable ret, no callback";
                 if (unanswered)
                     unanswered(*record);
                 break;
             }
         });
}
