/*
 * Fetches pictures through the shared HttpClient, with the picture limits on each request. captcha
 * and picture both wrap the caller's Done in one completion that reduces the response to a success
 * flag and bytes. An address that fails the check is answered from the event loop without any
 * request.
 */
#include "Client/PictureClient.h"

#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"

#include <QTimer>

namespace {

HttpClient::Completion answer(PictureClient::Done done)
{
    return [done = std::move(done)](const HttpResponse &response) {
        // A good status with an empty body counts as a failure, as there is no picture to show.
        if (done)
            done(response.ok() && !response.body.isEmpty(), response.body);
    };
}

} // namespace

void PictureClient::captcha(Request request, Done done)
{
    const QUrl url(ServiceEndpoints::url(ServiceEndpoints::Verify));
    if (request == Request::Post)
        HttpClient::shared().postEmpty(url, {}, answer(std::move(done)),
                                       HttpClient::pictureLimits());
    else
        HttpClient::shared().get(url, {}, answer(std::move(done)), HttpClient::pictureLimits());
}

void PictureClient::picture(const QUrl &url, Done done)
{
    if (!isPictureAddress(url)) {
        // Later, as every answer: the caller's state is set up before it hears.
        QTimer::singleShot(0, [done = std::move(done)] {
            if (done)
                done(false, QByteArray());
        });
        return;
    }
    HttpClient::shared().get(url, {}, answer(std::move(done)), HttpClient::pictureLimits());
}

QUrl PictureClient::currentCaptchaAddress()
{
    // Put together on each call, so a service address changed since the last one is used.
    return QUrl(ServiceAddressStore::helper().serviceAddress() +
                QLatin1String(ServiceEndpoints::Verify));
}

bool PictureClient::isPictureAddress(const QUrl &url)
{
    return HttpClient::isWebAddress(url);
}
