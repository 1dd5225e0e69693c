// The demo's reference service as a plugin that only a demo start loads: the programs know
// this header alone, never the service's code nor its libraries (HTTP server, web sockets, QR
// codes), so a normal start maps none of them.
#pragma once

#include "Platform/ServiceSettings.h"

#include <QStandardPaths>
#include <QString>

class DemoPlugin
{
public:
    virtual ~DemoPlugin() = default;

    // Serves the demo with the settings on a socket that already listens on 127.0.0.1, from
    // the event loop of the calling thread. False with error set when it cannot.
    virtual bool serve(qintptr listeningSocket, const ServiceSettings &settings,
                       QString *error) = 0;
    // The simulated tunnel leads to the line at ipNum, so the address the client looks up
    // next lies in that line's city. Callable from any thread.
    virtual void tunnelLeadsTo(const QString &ipNum) = 0;

    // The settings of a demo service at baseAddress ("http://127.0.0.1:PORT/"): fresh keys,
    // its own beacons and a simulated tunnel.
    static ServiceSettings settingsFor(const QString &baseAddress)
    {
        ServiceSettings settings = ServiceSettings::generated(baseAddress);
        settings.beaconLocations.clear();
        for (int i = 0; i < 4; ++i)
            settings.beaconLocations << baseAddress + QStringLiteral("quessa/bg.gif");
        settings.vpnBackend = QStringLiteral("simulated");
        return settings;
    }

    // The given data directory, else the XDG data directory + "/OrvaneIP-demo"; never
    // ORVANEIP_DATA_DIR, which names the normal client's files.
    static QString dataDirectoryFor(const QString &given)
    {
        if (!given.isEmpty())
            return given;
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/OrvaneIP-demo");
    }

    // The demo accounts, for the help texts of the programs that start the demo.
    static QString accountsHelp()
    {
        return QStringLiteral(
            "demo accounts: demo01 / demo123456 (super VIP, time left, phone bound), "
            "guest01 / guest123456 (no VIP, no time)");
    }
};

// The plugin's one exported function: a new plugin, owned by the caller.
using DemoPluginCreate = DemoPlugin *(*)();
inline constexpr char DemoPluginCreateSymbol[] = "orvaneip_demo_plugin_create";
