#include "devservice/DemoEnvironment.h"

#include "Firewall/LeakProtection.h"
#include "Platform/DataDirectory.h"
#include "VPN/VpnManager.h"
#include "devservice/DemoPlugin.h"

DemoEnvironment::DemoEnvironment(QObject *parent) : QObject(parent) {}

DemoEnvironment::~DemoEnvironment() = default;

bool DemoEnvironment::start(const QString &dataDirectory, QString *error)
{
    ReferenceService::Options options;
    options.qrAutoConfirmAfterPolls = 2; // nobody scans a code on a demo machine
    // The keys depend on the address, and the address on the port: listen first.
    m_service = std::make_unique<ReferenceService>(ServiceSettings{}, options);
    if (m_service->listen(QHostAddress::LocalHost, 0) == 0) {
        if (error)
            *error = QStringLiteral("the demo service cannot listen on 127.0.0.1");
        m_service.reset();
        return false;
    }
    m_settings = DemoPlugin::settingsFor(m_service->baseAddress());
    m_service->setSettings(m_settings);
    ServiceSettings::install(m_settings);

    m_dataDirectory = DemoPlugin::dataDirectoryFor(dataDirectory);
    DataDirectory::setPath(m_dataDirectory);
    // The demo's tunnel is simulated: leak protection would hold the machine's real traffic
    // shut for it, so it stays off unless chosen.
    if (!LeakProtection::modeChosen())
        LeakProtection::setMode(LeakProtection::Mode::Off);

    // The simulated tunnel goes nowhere; the service is told where it would lead, so the
    // address the client looks up afterwards lies in the city of the line it connected to.
    // A change of line made before the old tunnel went moves it without a status.
    auto follow = [this] {
        VpnManager &vpn = VpnManager::sharedManager();
        const auto &protocol = vpn.protocolConfiguration();
        if (m_service && protocol && vpn.connection().status() == VpnBackend::Connected)
            m_service->tunnelLeadsTo(protocol->serverAddress);
    };
    connect(&VpnManager::sharedManager(), &VpnManager::statusChanged, this, follow);
    connect(&VpnManager::sharedManager(), &VpnManager::tunnelReplaced, this, follow);
    return true;
}

QString DemoEnvironment::accountsHelp()
{
    return DemoPlugin::accountsHelp();
}
