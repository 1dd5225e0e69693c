// Our connect and disconnect against a persistent VICI client of the benchmark doing the same
// work over the same charon socket, in turns (ours, then the bare client, every round). Ours
// is split where the connector hands over to the tunnel: the password item, profile and
// account check before (the manager turns to connecting), the tunnel after (until connected);
// the account check is also timed alone. The bare client loads the same secret and connection
// (the backend's own load-conn message) and initiates it, then terminates it. One line per
// round, in milliseconds:
//   before_tunnel tunnel_up down account_check bare_up bare_down
//   bench_vpn_connect SETTINGS USER PASSWORD SERVER ROUNDS
#include "Client/LoginClient.h"
#include "Client/ProfileWriter.h"
#include "Network/AccountCheckReply.h"
#include "Network/ApiTransport.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Network/ServiceEndpoints.h"
#include "Platform/DataDirectory.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ServiceSettings.h"
#include "VPN/StrongSwanBackend.h"
#include "VPN/ViciClient.h"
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
    LoginClient::share().login(args.at(1), args.at(2), [&](const AccountResult &r) {
        loggedIn = r.outcome == AccountResult::Succeeded;
        answered = true;
    });
    if (!waitFor([&] { return answered; }, 10000) || !loggedIn) {
        err << "login failed\n";
        return 1;
    }

    VpnManager &manager = VpnManager::sharedManager();
    auto status = [&manager] { return manager.connection().status(); };
    // When the manager turned to connecting: the connector has handed over to the tunnel.
    qint64 connectingAt = -1;
    QElapsedTimer clock;
    clock.start();
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(
        &observer, VpnManager::StatusDidChangeNotification, [&](const QVariantMap &) {
            if (status() == VpnBackend::Connecting && connectingAt < 0)
                connectingAt = clock.nsecsElapsed();
        });

    ViciClient bare(StrongSwanBackend::socketPath());
    bool bareOpen = false;
    QObject::connect(&bare, &ViciClient::connected, [&] { bareOpen = true; });
    bare.open();
    if (!waitFor([&] { return bareOpen; }, 5000)) {
        err << "the bare VICI client cannot reach " << bare.socketPath() << '\n';
        return 1;
    }
    // One bare request after another, each waited for; false when charon says no.
    auto ask = [&](const QByteArray &command, const ViciMessage &message) {
        bool done = false;
        bool ok = false;
        bare.request(command, message, [&](const ViciMessage &r, const QString &e) {
            ok = e.isEmpty() && (r.value("success") == "yes" || command == "unload-shared");
            if (!ok)
                err << command << ": " << (e.isEmpty() ? QString::fromUtf8(r.value("errmsg")) : e)
                    << '\n';
            done = true;
        });
        return waitFor([&] { return done; }, 20000) && ok;
    };

    const QString profilePassword = ProfileWriter::profilePassword(args.at(2));
    const int rounds = args.at(4).toInt();
    for (int i = 0; i < rounds; ++i) {
        // Ours: connect, split where the tunnel starts, then disconnect.
        connectingAt = -1;
        const qint64 start = clock.nsecsElapsed();
        ProfileWriter::share().writeProfileAndConnect(
            args.at(3), [] {}, [] {}, [](const QString &) {});
        if (!waitFor([&] { return status() == VpnBackend::Connected; }, 20000) ||
            connectingAt < 0) {
            err << "round " << i << ": not connected\n";
            return 1;
        }
        const qint64 connected = clock.nsecsElapsed();
        manager.connection().stopVPNTunnel();
        if (!waitFor([&] { return status() == VpnBackend::Disconnected; }, 20000)) {
            err << "round " << i << ": not disconnected\n";
            return 1;
        }
        const qint64 down = clock.nsecsElapsed();

        // The account check alone, as the connector asks it.
        bool answered = false;
        const qint64 checkStart = clock.nsecsElapsed();
        ApiTransport::share().request<AccountCheckReply>(
            ServiceEndpoints::url(ServiceEndpoints::CheckAccountEnable),
            QJsonObject{{QStringLiteral("token"), LoginSession::share().getToken()}},
            [&](const AccountCheckReply &) { answered = true; },
            [&](const QString &, const QString &) { answered = true; },
            [&](const RequestError &) { answered = true; });
        if (!waitFor([&] { return answered; }, 10000)) {
            err << "round " << i << ": no answer to the account check\n";
            return 1;
        }
        const qint64 checked = clock.nsecsElapsed();

        // The bare client: the same secret and connection, initiated and terminated.
        const auto &profile = manager.protocolConfiguration();
        if (!profile) {
            err << "no profile to load\n";
            return 1;
        }
        QString caError;
        const QByteArray ca = StrongSwanBackend::serverCaCertificates(
            ServiceSettings::current().caCertificate,
            QString::fromLatin1(StrongSwanBackend::SystemCaBundle), &caError);
        const qint64 bareStart = clock.nsecsElapsed();
        ViciMessage eap;
        eap.set("id", "orvaneip-eap");
        eap.set("type", "EAP");
        eap.set("data", profilePassword.toUtf8());
        eap.setList("owners", {profile->username.toUtf8()});
        ViciMessage initiate;
        initiate.set("child", StrongSwanBackend::ConnectionName);
        initiate.set("ike", StrongSwanBackend::ConnectionName);
        initiate.set("timeout", "0");
        initiate.set("init-limits", "no");
        if (!ask("load-shared", eap) ||
            !ask("load-conn", StrongSwanBackend::connectionMessage(*profile, ca)) ||
            !ask("initiate", initiate)) {
            err << "round " << i << ": the bare client did not connect\n";
            return 1;
        }
        const qint64 bareUp = clock.nsecsElapsed();
        ViciMessage terminate;
        terminate.set("ike", StrongSwanBackend::ConnectionName);
        terminate.set("force", "yes");
        ViciMessage unload;
        unload.set("id", "orvaneip-eap");
        if (!ask("terminate", terminate) || !ask("unload-shared", unload)) {
            err << "round " << i << ": the bare client did not disconnect\n";
            return 1;
        }
        const qint64 bareDown = clock.nsecsElapsed();

        auto ms = [](qint64 from, qint64 to) { return double(to - from) / 1e6; };
        out << ms(start, connectingAt) << ' ' << ms(connectingAt, connected) << ' '
            << ms(connected, down) << ' ' << ms(checkStart, checked) << ' ' << ms(bareStart, bareUp)
            << ' ' << ms(bareUp, bareDown) << '\n';
        out.flush();
    }
    return 0;
}
