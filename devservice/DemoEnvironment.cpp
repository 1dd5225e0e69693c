#include "devservice/DemoEnvironment.h"

#include "Platform/DataDirectory.h"
#include "Platform/NotificationCenter.h"
#include "VPN/VpnManager.h"

#include <QStandardPaths>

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
    m_settings = ServiceSettings::generated(m_service->baseAddress());
    m_settings.beaconLocations.clear();
    for (int i = 0; i < 4; ++i)
        m_settings.beaconLocations << m_service->baseAddress() + QStringLiteral("quessa/bg.gif");
    m_settings.vpnBackend = QStringLiteral("simulated");
    m_service->setSettings(m_settings);
    ServiceSettings::install(m_settings);

    m_dataDirectory = dataDirectory;
    if (m_dataDirectory.isEmpty())
        m_dataDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/OrvaneIP-demo");
    DataDirectory::setPath(m_dataDirectory);

    // The simulated tunnel goes nowhere; the service is told where it would lead, so the
    // address the client looks up afterwards lies in the city of the line it connected to.
    NotificationCenter::defaultCenter().addObserver(
        this, VpnManager::StatusDidChangeNotification, [this](const QVariantMap &) {
            VpnManager &vpn = VpnManager::sharedManager();
            const auto &protocol = vpn.protocolConfiguration();
            if (m_service && protocol && vpn.connection().status() == VpnBackend::Connected)
                m_service->tunnelLeadsTo(protocol->serverAddress);
        });
    return true;
}

QString DemoEnvironment::accountsHelp()
{
    return QStringLiteral("demo accounts: demo01 / demo123456 (super VIP, time left, phone bound), "
                          "guest01 / guest123456 (no VIP, no time)");
}
