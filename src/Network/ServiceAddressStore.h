// Where the service lives for this run: the address every API path is formed under and the
// web addresses the service announces. Nothing of it outlives the process.
#pragma once

#include "Network/WebAddresses.h"

#include <QString>

#include <optional>

class ServiceAddressStore
{
public:
    // The shared instance, created on first use; main thread only.
    static ServiceAddressStore &helper();

    // The service address (scheme, host, trailing "/"); the default service address of the
    // settings until discovery confirms a domain.
    const QString &serviceAddress() const { return m_serviceAddress; }
    void setServiceAddress(const QString &address) { m_serviceAddress = address; }

    // The "ret_data" of the last "api/account/get_url" answer; absent until one arrives and
    // after an answer without it.
    const std::optional<WebAddresses> &webAddresses() const { return m_webAddresses; }
    void setWebAddresses(const std::optional<WebAddresses> &info) { m_webAddresses = info; }
    // Its "orv_agreement_url" and "orv_web_domain"; absent while webAddresses is.
    std::optional<QString> orvAgreementUrl() const;
    std::optional<QString> orvWebDomain() const;
    // The web site for links: "orv_web_domain", else the default web address of the settings.
    QString webDomainOrDefault() const;

    // Back to the start of a run (tests).
    void reset();

private:
    ServiceAddressStore();

    QString m_serviceAddress;
    std::optional<WebAddresses> m_webAddresses;
};
