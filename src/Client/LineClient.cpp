/*
 * Turns each line operation into one ServiceRequest::send call: an endpoint, the parameters
 * ServiceParameters builds for it, and the caller's handlers, moved along. The shared instance
 * keeps nothing between calls, so they need no order and the outcome reaches the caller only
 * through the handlers.
 */
#include "Client/LineClient.h"

#include "Client/ServiceRequest.h"
#include "Network/ServiceParameters.h"

LineClient &LineClient::shared()
{
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive here at once.
    static LineClient instance;
    return instance;
}

void LineClient::provinces(ReplyHandlers<PlaceListReply> reply)
{
    // The province list takes no parameters, so nullopt stands in their place.
    ServiceRequest::send(ServiceEndpoints::GetProvince, std::nullopt, std::move(reply));
}

void LineClient::cities(const QString &province, ReplyHandlers<PlaceListReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::GetCity, ServiceParameters::cities(province),
                         std::move(reply));
}

void LineClient::linePage(const QString &province, const QString &city, int page,
                          ReplyHandlers<LineListReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::GetServerList,
                         ServiceParameters::lineList(province, city, page), std::move(reply));
}

void LineClient::search(const QString &keyword, ReplyHandlers<LineListReply> reply)
{
    // The endpoint is the one linePage uses; only the parameters make it a search, and no page is
    // given here.
    ServiceRequest::send(ServiceEndpoints::GetServerList, ServiceParameters::lineSearch(keyword),
                         std::move(reply));
}

void LineClient::searchPage(const QString &keyword, int page, ReplyHandlers<LineListReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::GetServerList,
                         ServiceParameters::lineSearch(keyword, page), std::move(reply));
}

void LineClient::randomLine(ReplyHandlers<RandomLineReply> reply)
{
    ServiceRequest::send(ServiceEndpoints::GetRandomServer, ServiceParameters::randomLine(),
                         std::move(reply));
}

void LineClient::complaint(const QString &lineName, const QString &content, const QString &lineId,
                           const QString &phone, const QString &title, const QString &verify,
                           ReplyHandlers<ReplyEnvelope> reply)
{
    ServiceRequest::send(
        ServiceEndpoints::ComplainLine,
        ServiceParameters::complaint(lineName, content, lineId, phone, title, verify),
        std::move(reply));
}
