/*
 * Starts each run from the default service address with no web addresses, and the constructor
 * shares reset() so both give the same state. The getters pass absence on until
 * webDomainOrDefault() replaces it with the configured default.
 */
#include "Network/ServiceAddressStore.h"

#include "Platform/ServiceSettings.h"

ServiceAddressStore &ServiceAddressStore::helper()
{
    static ServiceAddressStore instance;
    return instance;
}

ServiceAddressStore::ServiceAddressStore()
{
    reset();
}

void ServiceAddressStore::reset()
{
    m_serviceAddress = ServiceSettings::current().defaultServiceAddress;
    m_webAddresses.reset();
}

std::optional<QString> ServiceAddressStore::orvAgreementUrl() const
{
    return m_webAddresses ? m_webAddresses->orv_agreement_url : std::nullopt;
}

std::optional<QString> ServiceAddressStore::orvWebDomain() const
{
    return m_webAddresses ? m_webAddresses->orv_web_domain : std::nullopt;
}

QString ServiceAddressStore::webDomainOrDefault() const
{
    // The default is used only when the domain is absent; a present but empty text is returned as
    // it is.
    return orvWebDomain().value_or(ServiceSettings::current().defaultWebAddress);
}
