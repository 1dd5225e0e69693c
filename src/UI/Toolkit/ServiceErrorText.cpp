/*
 * Turns a failed request into one translated sentence, testing the error's kind first, then
 * timeout or cancellation, then the HTTP status, and falling back to the unreachable text.
 */
#include "UI/Toolkit/ServiceErrorText.h"

#include <QCoreApplication>
#include <QDebug>

bool ServiceErrorText::isUnreachable(const RequestError &error)
{
    return error.kind == RequestError::Transport && error.httpStatus == 0;
}

QString ServiceErrorText::of(const RequestError &error)
{
    qWarning().noquote() << "service request failed:" << error.description;
    if (error.kind == RequestError::Decoding)
        return QCoreApplication::translate("ServiceErrorText", "服务的应答无法识别，请稍后重试");
    // Tested before the status, so a timed-out request that already carries a status still reads
    // as a timeout.
    if (error.networkError == QNetworkReply::TimeoutError ||
        error.networkError == QNetworkReply::OperationCanceledError)
        return QCoreApplication::translate("ServiceErrorText", "连接服务超时，请稍后重试");
    if (error.httpStatus != 0)
        return QCoreApplication::translate("ServiceErrorText", "服务暂时不可用（HTTP %1），请稍后重试").arg(error.httpStatus);
    return unreachable();
}
