// orvaneip-firewall: the privileged helper that holds the leak-protection firewall. Started by
// D-Bus activation on the system bus; the desktop program and the CLI call it unprivileged.
#include "FirewallRequest.h"
#include "FirewallService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QTextStream>

#include <unistd.h>

// Checks that it can do its work, puts the service on the bus and then runs until the service
// reports that it is idle. Wrong usage exits with 2, any other failure to start with 1, and an
// idle end with 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() > 1) {
        err << "usage: orvaneip-firewall (started by D-Bus on the system bus as "
            << FirewallService::ServiceName << ")\n";
        return 2;
    }
    if (geteuid() != 0) {
        err << "orvaneip-firewall: must run as root to change the firewall\n";
        return 1;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        err << "orvaneip-firewall: no system bus: " << bus.lastError().message() << '\n';
        return 1;
    }
    // The request types must be known to Qt before the object that takes them as arguments is
    // exported.
    FirewallRequest::registerTypes();
    FirewallService service(bus);
    QObject::connect(&service, &FirewallService::idle, &app, &QCoreApplication::quit);
    // The object goes up before the name is claimed: a call that activated the helper is delivered
    // once the name is owned and must find the object there. Exporting slots alone keeps the idle
    // signal off the bus.
    if (!bus.registerObject(QString::fromLatin1(FirewallService::ObjectPath), &service,
                            QDBusConnection::ExportAllSlots)) {
        err << "orvaneip-firewall: cannot register the object: " << bus.lastError().message()
            << '\n';
        return 1;
    }
    if (!bus.registerService(QString::fromLatin1(FirewallService::ServiceName))) {
        err << "orvaneip-firewall: cannot own " << FirewallService::ServiceName << ": "
            << bus.lastError().message() << '\n';
        return 1;
    }
    return app.exec();
}
