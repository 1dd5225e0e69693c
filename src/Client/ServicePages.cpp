/*
 * Fetches the addresses of two service pages, asking the network classes anew at each call.
 */
#include "Client/ServicePages.h"

#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"

QString ServicePages::forgottenPassword()
{
    return ServiceEndpoints::jumpUrl(QStringLiteral("forget_pass"));
}

std::optional<QString> ServicePages::agreement()
{
    return ServiceAddressStore::helper().orvAgreementUrl();
}
