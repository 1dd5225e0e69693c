// A reference service on loopback, the client's shared state reset around it, and a fast
// simulated tunnel: what the connector and connection-cycle tests start from.
#pragma once

#include "Client/LoginClient.h"
#include "Firewall/LeakProtection.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/DataDirectory.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Storage/SecretStore.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/VpnManager.h"
#include "devservice/ReferenceService.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class VpnServiceFixture
{
public:
    // Starts a fresh service and client state; false (with a test failure) when it cannot.
    bool start(ReferenceService::Options options = {})
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        DataDirectory::setPath(m_dir->path());
        // Chosen off: unchosen it is on wherever the helper happens to be installed.
        LeakProtection::setMode(LeakProtection::Mode::Off);
        SecretStore::clearMemory();
        LoginSession::share().reset();
        ServiceEndpoints::resetForTesting();

        service = std::make_unique<ReferenceService>(ServiceSettings{}, options);
        if (service->listen(QHostAddress::LocalHost, 0) == 0)
            return false;
        settings = ServiceSettings::generated(service->baseAddress());
        settings.vpnBackend = QStringLiteral("simulated");
        service->setSettings(settings);
        ServiceSettings::install(settings);
        ServiceAddressStore::helper().setServiceAddress(service->baseAddress());

        auto backend = std::make_unique<SimulatedBackend>();
        backend->setDelays(60, 20);
        simulated = backend.get();
        VpnManager::sharedManager().setBackend(std::move(backend));
        return true;
    }

    // Logs in through the client's own login operation.
    bool login(const QString &username, const QString &password)
    {
        bool done = false;
        AccountResult result;
        LoginClient::share().login(username, password, [&](const AccountResult &r) {
            result = r;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return false;
        return result.outcome == AccountResult::Succeeded;
    }

    void stop()
    {
        VpnManager::sharedManager().setBackend(nullptr, QStringLiteral("test ended"));
        simulated = nullptr;
        service.reset();
        m_dir.reset();
    }

    std::unique_ptr<ReferenceService> service;
    ServiceSettings settings;
    SimulatedBackend *simulated = nullptr;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
