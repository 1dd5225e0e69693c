// Times the connector's whole connect (password item, profile written and saved, account
// check, charon's negotiation) until the manager reports connected, then takes the tunnel
// down again; prints one line per round in milliseconds.
//   bench_vpn_connect SETTINGS USER PASSWORD SERVER ROUNDS
#include "Client/VpnConnecter.h"
#include "Client/NetRequestCenter.h"
#include "Network/ServiceAddressStore.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "VPN/VpnManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// Runs the event loop until done() holds or ms passed; false on the time limit.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 5) {
        err << "usage: bench_vpn_connect SETTINGS USER PASSWORD SERVER ROUNDS\n";
        return 2;
    }
    QString error;
    const auto settings = ServiceSettings::load(args.at(0), &error);
    if (!settings) {
        err << error << '\n';
        return 2;
    }
    ServiceSettings::install(*settings);
    QTemporaryDir data;
    DataDirectory::setPath(data.path());
    ServiceAddressStore::helper().setDomainPerfixString(settings->defaultServiceAddress);

    bool loggedIn = false;
    bool answered = false;
    NetRequestCenter::share().login(args.at(1), args.at(2), [&](const AccountResult &r) {
        loggedIn = r.outcome == AccountResult::Succeeded;
        answered = true;
    });
    if (!waitFor([&] { return answered; }, 10000) || !loggedIn) {
        err << "login failed\n";
        return 1;
    }

    VpnManager &manager = VpnManager::sharedManager();
    auto status = [&manager] { return manager.connection().status(); };
    const int rounds = args.at(4).toInt();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        VpnConnecter::share().vpnIKEV2Configer(
            args.at(3), [] {}, [] {}, [](const QString &) {});
        if (!waitFor([&] { return status() == VpnBackend::Connected; }, 20000)) {
            err << "round " << i << ": not connected\n";
            return 1;
        }
        out << clock.nsecsElapsed() / 1e6 << '\n';
        out.flush();
        manager.connection().stopVPNTunnel();
        if (!waitFor([&] { return status() == VpnBackend::Disconnected; }, 20000)) {
            err << "round " << i << ": not disconnected\n";
            return 1;
        }
    }
    return 0;
}
