/*
 * Turns a failed exchange with the service into one sentence and the matching end of the command.
 * fail() picks the kind of end from the error's kind, describe() words the cause, and
 * serviceName() supplies the subject from the address in use at that moment, so nothing is kept
 * between calls.
 */
#include "app/cli/CliServiceCall.h"

#include "Network/ServiceAddressStore.h"

#include <QUrl>

QString CliServiceCall::serviceName()
{
    const QUrl service(ServiceAddressStore::helper().serviceAddress());
    return service.host().isEmpty()
               ? QStringLiteral("the service")
               : QStringLiteral("the service at %1")
                     .arg(service.toString(QUrl::RemovePath | QUrl::RemoveQuery |
                                           QUrl::RemoveUserInfo));
}

QString CliServiceCall::describe(const CliContext &ctx, const RequestError &error)
{
    const QString where = serviceName();
    // Settled before the network error is looked at, since here an answer did arrive and only its
    // content failed.
    if (error.kind == RequestError::Decoding)
        return QStringLiteral("%1 sent an answer that cannot be read: %2")
            .arg(where, error.localizedDescription());
    switch (error.networkError) {
    case QNetworkReply::TimeoutError:
        // The deadline: nothing came, or the answer did not end in time.
        return QStringLiteral("no answer from %1 within %2 s (--timeout)")
            .arg(where, ctx.timeoutText());
    // A cancelled request without an HTTP status is worded as the deadline too; one that carries a
    // status, say 502, goes on to the check below and reads "answered HTTP 502".
    case QNetworkReply::OperationCanceledError:
        if (error.httpStatus == 0)
            return QStringLiteral("no answer from %1 within %2 s (--timeout)")
                .arg(where, ctx.timeoutText());
        break;
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("%1 refused the connection (is it running?)").arg(where);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("%1 cannot be found: %2").arg(where, error.localizedDescription());
    default:
        break;
    }
    if (error.httpStatus >= 400)
        return QStringLiteral("%1 answered HTTP %2").arg(where).arg(error.httpStatus);
    return QStringLiteral("%1: %2").arg(where, error.localizedDescription());
}

void CliServiceCall::fail(CliContext &ctx, const RequestError &error)
{
    if (error.kind == RequestError::Decoding)
        ctx.decodingError(describe(ctx, error));
    else
        ctx.transportError(describe(ctx, error));
}
