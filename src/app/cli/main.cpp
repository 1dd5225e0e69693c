// orvaneip-cli: the headless client of the service, for scripts and for tests of whole flows.
#include "app/cli/CliApplication.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OrvaneIP"));
    QCoreApplication::setOrganizationName(QStringLiteral("OrvaneIP"));
    QCoreApplication::setApplicationVersion(QString::number(ORVANEIP_BUILD_NUMBER));

    CliApplication cli;
    QObject::connect(&cli, &CliApplication::finished, &app, &QCoreApplication::exit);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = cli.start(args);
    if (code >= 0)
        return code;
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const int code = run(argc, argv);
    // The process ends without the exit handlers. They tear down the core's shared objects
    // (the VPN manager, the HTTP client) after the application is gone, and library state
    // while a thread of Qt's may still be ending: glibc aborted about one run of 'disconnect'
    // in seventy ("double free"), after the command had done its work. What a command keeps
    // is on the disk by now, and its output is flushed here.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}
