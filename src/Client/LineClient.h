// The line operations both front ends share: provinces and cities, a page of lines or a
// search, a random line, and a complaint about a line.
#pragma once

#include "Client/ServiceReply.h"
#include "Network/KRBaseModel.h"
#include "Network/KRProvinceModel.h"
#include "Network/KRRandIPModel.h"
#include "Network/KRVPNLineModel.h"

#include <QString>

class LineClient
{
public:
    static LineClient &shared();

    void provinces(ServiceReply<KRProvinceModel> reply);
    void cities(const QString &province, ServiceReply<KRProvinceModel> reply);
    // One page of lines; empty texts for no filter.
    void linePage(const QString &province, const QString &city, int page,
                  ServiceReply<KRVPNLineModel> reply);
    void search(const QString &keyword, ServiceReply<KRVPNLineModel> reply);
    // A line the service picks; needs a session.
    void randomLine(ServiceReply<KRRandIPModel> reply);
    // A complaint about a line; verify is the captcha text.
    void complaint(const QString &lineName, const QString &content, const QString &lineId,
                   const QString &phone, const QString &title, const QString &verify,
                   ServiceReply<KRBaseModel> reply);

private:
    LineClient() = default;
};
