/*
 * Registers one GET route whose handler holds the service by reference, so the service must
 * outlive the route. Settings, domains and address are read when a request arrives, so changes
 * show in the next answer.
 */
#include "devservice/BeaconRoute.h"

#include "devservice/BeaconBuilder.h"
#include "devservice/ReferenceService.h"

void BeaconRoute::install(ReferenceService &service)
{
    service.addRoute(QStringLiteral("quessa/bg.gif"), QHttpServerRequest::Method::Get,
                     ReferenceService::Access::Open, [&service](ServiceRequest &) {
                         QStringList domains = service.options().beaconDomains;
                         if (domains.isEmpty())
                             domains << BeaconBuilder::domainOf(service.baseAddress());
                         QString error;
                         const std::optional<QByteArray> beacon =
                             BeaconBuilder(service.settings()).build(domains, &error);
                         // build refuses a bad host or an empty key or filler. Its reason can
                         // quote the domain text, hence the escaping.
                         if (!beacon)
                             return ServiceAnswer::html(error.toHtmlEscaped(), 500);
                         return ServiceAnswer::bytes(QByteArrayLiteral("image/gif"), *beacon)
                             .withHeader(QByteArrayLiteral("Cache-Control"),
                                         QByteArrayLiteral("no-cache"));
                     });
}
