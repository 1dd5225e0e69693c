/*
 * Sends the session's token to the service and folds the different endings of the request into one
 * Outcome. The handlers share one callback that carries its question's generation number, so a
 * later ask() or a cancel() silences the earlier question without stopping its request. With no
 * session the refusal goes through the event loop, so that done does not run inside ask().
 */
#include "Client/AccountCheck.h"

#include "Network/AccountCheckReply.h"
#include "Network/ApiTransport.h"
#include "Network/LoginSession.h"
#include "Network/ServiceEndpoints.h"

#include <QJsonObject>
#include <QPointer>

void AccountCheck::ask(Done done)
{
    const quint64 generation = ++m_generation;
    QPointer<AccountCheck> self(this);
    // If question 3 is open and cancel() moves m_generation to 4, the reply to 3 is dropped here.
    auto answer = [self, generation, done](Outcome outcome, const QString &detail) {
        if (self && generation == self->m_generation)
            done(outcome, detail);
    };
    if (!LoginSession::share().session()) {
        // Without a session the service cannot say yes; nothing is asked.
        QMetaObject::invokeMethod(
            this, [answer] { answer(Outcome::Refused, QString()); }, Qt::QueuedConnection);
        return;
    }
    const QJsonObject params{{QStringLiteral("token"), LoginSession::share().getToken()}};
    ApiTransport::share().request<AccountCheckReply>(
        ServiceEndpoints::url(ServiceEndpoints::CheckAccountEnable), params,
        [answer](const AccountCheckReply &reply) {
            // A missing code becomes an empty string, which matches neither case below and ends as
            // Refused.
            const QString code = reply.code.value_or(QString());
            if (code == QLatin1String("1"))
                answer(reply.ret_data && reply.ret_data->s_vip.value_or(false) ? Outcome::Allowed
                                                                               : Outcome::NotVip,
                       QString());
            else if (code == QLatin1String("timeout"))
                answer(Outcome::SessionExpired, QString());
            else
                answer(Outcome::Refused, reply.msg.value_or(QString()));
        },
        [answer](const QString &, const QString &msg) { answer(Outcome::Refused, msg); },
        [answer](const RequestError &error) {
            answer(Outcome::NoAnswer, error.localizedDescription());
        },
        [answer](const AccountCheckReply &) {
            answer(Outcome::NoAnswer, QStringLiteral("the service's answer carries no result"));
        });
}
