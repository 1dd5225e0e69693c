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
    m_domainPerfixString = ServiceSettings::current().defaultServiceAddress;
    m_urlDataInfo.reset();
}

std::optional<QString> ServiceAddressStore::orvAgreementUrl() const
{
    return m_urlDataInfo ? m_urlDataInfo->orv_agreement_url : std::nullopt;
}

std::optional<QString> ServiceAddressStore::orvWebDomain() const
{
    return m_urlDataInfo ? m_urlDataInfo->orv_web_domain : std::nullopt;
}

QString ServiceAddressStore::webDomainOrDefault() const
{
    return orvWebDomain().value_or(ServiceSettings::current().defaultWebAddress);
}
