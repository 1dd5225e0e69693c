// orvaneip-cli: the headless client of the service, for scripts and for tests of whole flows.
#include "app/cli/CliApplication.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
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
