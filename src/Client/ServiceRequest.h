// Sends one service operation for a client of this folder: the URL from the catalogue, the
// body from a parameter builder, the answer to the caller's reply. Only the clients use it.
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/ApiTransport.h"
#include "Network/ServiceEndpoints.h"

#include <QJsonObject>

#include <optional>

namespace ServiceRequest {

template <typename Record>
void sendTo(const QString &url, const std::optional<QJsonObject> &params,
            ReplyHandlers<Record> reply)
{
    ApiTransport::share().request<Record>(url, params, std::move(reply.success),
                                          std::move(reply.refused), std::move(reply.failed),
                                          std::move(reply.unanswered));
}

template <typename Record>
void send(const char *path, const std::optional<QJsonObject> &params, ReplyHandlers<Record> reply)
{
    sendTo<Record>(ServiceEndpoints::url(path), params, std::move(reply));
}

} // namespace ServiceRequest
