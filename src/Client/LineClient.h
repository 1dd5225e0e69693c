// The line operations both front ends share: provinces and cities, a page of lines or a
// search, a random line, and a complaint about a line.
#pragma once

#include "Client/ServiceReply.h"
#include "Network/LineListReply.h"
#include "Network/PlaceListReply.h"
#include "Network/RandomLineReply.h"
#include "Network/ReplyEnvelope.h"

#include <QString>

class LineClient
{
public:
    static LineClient &shared();

    void provinces(ServiceReply<PlaceListReply> reply);
    void cities(const QString &province, ServiceReply<PlaceListReply> reply);
    // One page of lines; empty texts for no filter.
    void linePage(const QString &province, const QString &city, int page,
                  ServiceReply<LineListReply> reply);
    void search(const QString &keyword, ServiceReply<LineListReply> reply);
    // A line the service picks; needs a session.
    void randomLine(ServiceReply<RandomLineReply> reply);
    // A complaint about a line; verify is the captcha text.
    void complaint(const QString &lineName, const QString &content, const QString &lineId,
                   const QString &phone, const QString &title, const QString &verify,
                   ServiceReply<ReplyEnvelope> reply);

private:
    LineClient() = default;
};
