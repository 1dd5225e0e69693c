// The line operations both front ends share: provinces and cities, a page of lines or a
// search, a random line, and a complaint about a line.
#pragma once

#include "Client/ReplyHandlers.h"
#include "Network/LineListReply.h"
#include "Network/PlaceListReply.h"
#include "Network/RandomLineReply.h"
#include "Network/ReplyEnvelope.h"

#include <QString>

class LineClient
{
public:
    static LineClient &shared();

    void provinces(ReplyHandlers<PlaceListReply> reply);
    void cities(const QString &province, ReplyHandlers<PlaceListReply> reply);
    // One page of lines; empty texts for no filter.
    void linePage(const QString &province, const QString &city, int page,
                  ReplyHandlers<LineListReply> reply);
    void search(const QString &keyword, ReplyHandlers<LineListReply> reply);
    // One page (from 1) of a search's matches, paged as linePage is.
    void searchPage(const QString &keyword, int page, ReplyHandlers<LineListReply> reply);
    // A line the service picks; needs a session.
    void randomLine(ReplyHandlers<RandomLineReply> reply);
    // A complaint about a line; verify is the captcha text.
    void complaint(const QString &lineName, const QString &content, const QString &lineId,
                   const QString &phone, const QString &title, const QString &verify,
                   ReplyHandlers<ReplyEnvelope> reply);

private:
    LineClient() = default;
};
