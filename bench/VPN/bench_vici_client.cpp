// The yardstick of vpn-connect-bench.sh: a persistent VICI client, connected to charon once and
// logged in to nothing, that brings the account's tunnel up and down on request with the least
// work charon needs: on "up" it loads the EAP secret and the connection (the very message our
// backend sends) and initiates it, waiting for the tunnel; on "down" it terminates the tunnel
// and unloads the secret. Each request is answered on standard output with the milliseconds it
// took from the request to charon's last answer; "quit" or the end of input ends it.
//   bench_vici_client SETTINGS USER PASSWORD SERVER
#include "BenchProgram.h"
#include "Client/ProfileWriter.h"
#include "Platform/ServiceSettings.h"
#include "VPN/StrongSwanBackend.h"
#include "VPN/ViciClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: bench_vici_client SETTINGS USER PASSWORD SERVER\n";
        return 2;
    }
    if (!installSettings(args.at(0), err))
        return 2;
    const ServiceSettings &settings = ServiceSettings::current();
    QString caError;
    const QByteArray ca = StrongSwanBackend::serverCaCertificates(
        settings.caCertificate, QString::fromLatin1(StrongSwanBackend::SystemCaBundle), &caError);
    if (!caError.isEmpty()) {
        err << caError << '\n';
        return 2;
    }
    // The profile our connect writes for the line, its password inline as charon is given it.
    const VpnProtocolIKEv2 profile = ProfileWriter::accountProfile(args.at(1), {}, args.at(3));
    const ViciMessage connection = StrongSwanBackend::connectionMessage(profile, ca);
    const QByteArray secret = ProfileWriter::profilePassword(args.at(2)).toUtf8();

    ViciClient vici(StrongSwanBackend::socketPath());
    bool open = false;
    QObject::connect(&vici, &ViciClient::connected, [&] { open = true; });
    vici.open();
    if (!waitFor([&] { return open; }, 5000)) {
        err << "bench_vici_client: cannot reach " << vici.socketPath() << '\n';
        return 1;
    }
    // One request after another, each waited for; false when charon says no.
    auto ask = [&](const QByteArray &command, const ViciMessage &message) {
        bool done = false;
        bool ok = false;
        vici.request(command, message, [&](const ViciMessage &r, const QString &e) {
            ok = e.isEmpty() && (r.value("success") == "yes" || command == "unload-shared");
            if (!ok)
                err << command << ": " << (e.isEmpty() ? QString::fromUtf8(r.value("errmsg")) : e)
                    << '\n';
            done = true;
        });
        return waitFor([&] { return done; }, 20000) && ok;
    };
    ViciMessage eap;
    eap.set("id", "orvaneip-eap");
    eap.set("type", "EAP");
    eap.set("data", secret);
    eap.setList("owners", {args.at(1).toUtf8()});
    ViciMessage initiate;
    initiate.set("child", StrongSwanBackend::ConnectionName);
    initiate.set("ike", StrongSwanBackend::ConnectionName);
    initiate.set("timeout", "0");
    initiate.set("init-limits", "no");
    ViciMessage terminate;
    terminate.set("ike", StrongSwanBackend::ConnectionName);
    terminate.set("force", "yes");
    ViciMessage unload;
    unload.set("id", "orvaneip-eap");

    QElapsedTimer clock;
    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        clock.start();
        bool ok = false;
        if (line == "up")
            ok = ask("load-shared", eap) && ask("load-conn", connection) &&
                 ask("initiate", initiate);
        else if (line == "down")
            ok = ask("terminate", terminate) && ask("unload-shared", unload);
        else
            err << "bench_vici_client: unknown request '" << QString::fromStdString(line) << "'\n";
        if (!ok)
            return 1;
        std::printf("%.4f\n", double(clock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    }
    return 0;
}
