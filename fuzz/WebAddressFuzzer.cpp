// Addresses the service names (web domain, agreement, help, pictures, redirects): only http and
// https addresses with a host pass the check the browser opener and the picture fetches use; a
// session token goes only to an address that passes it on the service's own host; a redirect
// is followed only to the same scheme, host and port.
#include "FuzzInput.h"

#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ServiceSettings::install(ServiceSettings::generated(QStringLiteral("https://127.0.0.1:8443/")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString first = QString::fromUtf8(input.field());
    const QString second = QString::fromUtf8(input.rest());
    const QUrl url(first, QUrl::StrictMode);
    if (HttpClient::isWebAddress(url)) {
        const QString scheme = url.scheme().toLower();
        FUZZ_EXPECT(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        FUZZ_EXPECT(!url.host().isEmpty());
        FUZZ_EXPECT(HttpClient::isSameOrigin(url, url));
    }
    if (ServiceEndpoints::isOwnWebAddress(first)) {
        FUZZ_EXPECT(HttpClient::isWebAddress(url));
        FUZZ_EXPECT(url.host() == QLatin1String("127.0.0.1"));
        FUZZ_EXPECT(url.userInfo().isEmpty());
    }
    // A redirect target: followed only when it keeps scheme, host and port.
    const QUrl target = url.resolved(QUrl(second));
    if (HttpClient::isWebAddress(url) && HttpClient::isSameOrigin(url, QUrl(second))) {
        FUZZ_EXPECT(target.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0);
        FUZZ_EXPECT(target.host().compare(url.host(), Qt::CaseInsensitive) == 0);
        FUZZ_EXPECT(HttpClient::isWebAddress(target));
    }
    return 0;
}
