// Turns every outcome of a service operation that a command does not handle itself into
// the command's end: a refusal exits 1, a transport or decoding error 3,
// and an answer without a usable ret 3 as well, so the command never waits for nothing.
#pragma once

#include "Client/ReplyHandlers.h"
#include "app/cli/CliContext.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class CliServiceCall
{
public:
    // The reply of one service operation for a command: success goes on, everything else
    // ends it (a refusal, a failed exchange, an answer without a usable ret).
    template <typename Record>
    static ReplyHandlers<Record> reply(CliContext &ctx, std::function<void(const Record &)> success)
    {
        CliContext *context = &ctx;
        return {std::move(success),
                [context](const QString &code, const QString &msg) { context->refuse(code, msg); },
                [context](const RequestError &error) { fail(*context, error); },
                [context](const Record &answer) {
                    context->decodingError(
                        QStringLiteral("the service's answer carries no result (ret %1)")
                            .arg(answer.ret ? QString::number(*answer.ret)
                                            : QStringLiteral("missing")));
                }};
    }

    // Ends the command with the real cause of a failed exchange: no answer within the
    // timeout, a connection refused, an HTTP status, an answer that is no JSON.
    static void fail(CliContext &ctx, const RequestError &error);
    // "the service at http://host:port", or "the service" when no address is known yet.
    static QString serviceName();
    // The cause in words, for callers that report it themselves.
    static QString describe(const CliContext &ctx, const RequestError &error);
};
