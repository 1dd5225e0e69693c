// What NetworkManager answers and signals, as the backend reads them: the settings of a
// connection (GetSettings), any sections and values, give our profile or nothing, and a
// profile read from them writes back to settings that read as the same profile; the state and
// reason numbers of its state signals, any of them, give a status and a reason we know.
#include "FuzzInput.h"

#include "VPN/NetworkManagerBackend.h"
#include "VPN/NetworkManagerProfile.h"

namespace {

QVariant valueOf(FuzzInput &input)
{
    const QByteArray text = input.field();
    switch (input.byte() % 5) {
    case 0:
        return QString::fromUtf8(text);
    case 1: {
        // a{ss}, as vpn.data travels.
        NetworkManager::StringMap map;
        for (const QString &pair : QString::fromUtf8(text).split(QLatin1Char(',')))
            map.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        return QVariant::fromValue(map);
    }
    case 2:
        return text.toUInt();
    case 3:
        return bool(text.size() & 1);
    default:
        return text;
    }
}

bool sameProfile(const VpnConfiguration &a, const VpnConfiguration &b)
{
    const VpnProtocolIKEv2 &p = *a.protocolConfiguration;
    const VpnProtocolIKEv2 &q = *b.protocolConfiguration;
    return p.username == q.username && p.serverAddress == q.serverAddress &&
           p.remoteIdentifier == q.remoteIdentifier &&
           p.authenticationMethod == q.authenticationMethod &&
           p.useExtendedAuthentication == q.useExtendedAuthentication &&
           // A profile without a name is written with the application's.
           (a.localizedDescription.isEmpty() || a.localizedDescription == b.localizedDescription) &&
           a.enabled == b.enabled && a.onDemandEnabled == b.onDemandEnabled;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    using namespace NetworkManager;
    const auto vpnState = VpnState(input.byte() % 10);
    const auto activeState = ActiveState(input.byte() % 6);
    const auto previous = VpnBackend::Status(input.byte() % 6);
    const auto activeReason = VpnStateReason(input.byte() % 16);
    const auto vpnReason = VpnStateReason(input.byte() % 16);
    const VpnBackend::Status status =
        NetworkManagerBackend::statusFor(vpnState, activeState, previous);
    FUZZ_EXPECT(status >= VpnBackend::Invalid && status <= VpnBackend::Disconnecting);
    const VpnStateReason reason =
        NetworkManagerBackend::reasonFor(activeReason, vpnReason, vpnState);
    FUZZ_EXPECT(uint(reason) <= uint(VpnStateReason::DeviceRemoved) || reason == activeReason ||
                reason == vpnReason);
    (void)NetworkManagerBackend::adviceFor(reason);

    ConnectionSettings settings;
    while (!input.atEnd()) {
        const QString section = QString::fromUtf8(input.field('.'));
        const QString key = QString::fromUtf8(input.field('='));
        settings[section].insert(key, valueOf(input));
    }
    const std::optional<VpnConfiguration> configuration =
        NetworkManagerProfile::configurationFrom(settings);
    if (!configuration)
        return 0;
    FUZZ_EXPECT(configuration->protocolConfiguration.has_value());
    const ConnectionSettings written = NetworkManagerProfile::settingsFor(
        *configuration, QStringLiteral("6f1b0c2e-0000-4000-8000-000000000000"),
        QStringLiteral("user"), QString());
    const std::optional<VpnConfiguration> again = NetworkManagerProfile::configurationFrom(written);
    FUZZ_EXPECT(again && sameProfile(*configuration, *again));
    return 0;
}
