// orvaneip-devservice: the reference service on its own, for manual runs and other clients.
#include "Platform/ServiceSettings.h"
#include "devservice/BeaconBuilder.h"
#include "devservice/DemoEnvironment.h"
#include "devservice/ReferenceService.h"
#include "devservice/ServiceLog.h"
#include "devservice/SwanctlConfig.h"
#include "devservice/TunnelResolver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

// The single placeholder in the text is filled with the account help of DemoEnvironment. Further
// text must not contain a percent sign followed by a digit, or arg would take it for a
// placeholder.
QString usage()
{
    return QStringLiteral(
               "usage: orvaneip-devservice [serve] --config FILE [--port N] [--listen ADDRESS] "
               "[--seed S]\n"
               "                           [--account USER:PASSWORD[:super|vip|plain]]... "
               "[--no-demo-accounts]\n"
               "                           [--qr-auto-confirm N] [--lookup-reports-peer]\n"
               "                           [--line IP]... [--lines FILE]\n"
               "  Runs the reference service; the keys come from the settings file, addresses\n"
               "  default to 127.0.0.1. Its lookups answer at ip/lookup and ip/connector.\n"
               "  --line adds a line beside the generated catalogue; --lines serves only the\n"
               "  lines of FILE (one a row: ADDRESS [NAME]), and its random line moves on to\n"
               "  another line than the one a request came through.\n"
               "  %1\n"
               "usage: orvaneip-devservice config FILE [--port N]\n"
               "  Writes a settings file with fresh keys for a service at 127.0.0.1:N (8080), to\n"
               "  give to the service and to its clients (orvaneip-cli --config FILE).\n"
               "usage: orvaneip-devservice beacon --config FILE --domains \"a.example|b.example\" "
               "> bg.gif\n"
               "  Writes a beacon file naming the domains, for publishing on any file host.\n"
               "usage: orvaneip-devservice swanctl --config FILE --cert PEM --output FILE\n"
               "                           (--line IP_NUM... | --all-lines) [--pool CIDR]...\n"
               "                           [--dns ADDRESS]...\n"
               "                           [--seed S]\n"
               "                           [--account USER:PASSWORD[:super|vip|plain]]... "
               "[--no-demo-accounts]\n"
               "  Writes the swanctl.conf of an IKEv2 responder for the service's lines and "
               "accounts.\n"
               "  It hands out addresses of both families, 10.79.0.0/24 and fd79::/112 unless a\n"
               "  --pool of that family says otherwise.\n"
               "usage: orvaneip-devservice dns --listen ADDRESS [--port N] NAME=IPV4...\n"
               "  Runs the resolver the responder hands out inside the tunnel: it answers the "
               "given\n"
               "  names and refuses every other one (port 53 by default).\n")
        .arg(DemoEnvironment::accountsHelp());
}

// Returns the exit code for a bad call, so a command can report and leave in one statement: return
// fail(...).
int fail(const QString &text)
{
    QTextStream(stderr) << "orvaneip-devservice: " << text << '\n';
    return 2;
}

// Reads the options, then loads the settings, then starts listening, so a mistake in the options
// is reported before any file of keys is read. Returns -1 once the service listens.
int serve(const QStringList &args)
{
    QString config;
    // The loopback address keeps the service reachable from this machine only, unless --listen
    // says otherwise.
    QString listen = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    ReferenceService::Options options;
    options.logRequests = true;
    QList<SeedAccount> extra;
    bool demoAccounts = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Moves i past the value it returns, so the loop goes on with the next option: after
        // "--port 8080" it does not meet 8080 again. Nothing is returned when the option is the
        // last argument.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args.at(++i);
        };
        // Options are handled from left to right, so a mistake in front of --help is reported
        // instead of the help.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << usage();
            return 0;
        }
        if (a == QLatin1String("--no-demo-accounts")) {
            demoAccounts = false;
            continue;
        }
        if (a == QLatin1String("--lookup-reports-peer")) {
            options.lookupReportsPeer = true;
            continue;
        }
        // The switches have to be handled before this point, since here the next argument is
        // consumed whatever the option is.
        const auto v = value();
        if (!v)
            return fail(QStringLiteral("%1 needs a value\n%2").arg(a, usage()));
        // Only the numeric options below write to this flag; the others leave it true and so pass
        // the test at the end of the loop.
        bool ok = true;
        if (a == QLatin1String("--config")) {
            config = *v;
        } else if (a == QLatin1String("--port")) {
            // toUShort also rejects numbers above 65535, so 70000 is reported as not a number.
            port = v->toUShort(&ok);
        } else if (a == QLatin1String("--listen")) {
            listen = *v;
        } else if (a == QLatin1String("--seed")) {
            options.seed = v->toUInt(&ok);
        } else if (a == QLatin1String("--qr-auto-confirm")) {
            options.qrAutoConfirmAfterPolls = v->toInt(&ok);
        } else if (a == QLatin1String("--line")) {
            options.extraLines << *v;
        } else if (a == QLatin1String("--lines")) {
            // The file is read while the options are parsed, so a missing or malformed one ends
            // the command before the service exists.
            QFile file(*v);
            if (!file.open(QIODevice::ReadOnly))
                return fail(
                    QStringLiteral("--lines: cannot read %1: %2").arg(*v, file.errorString()));
            QString why;
            const auto lines =
                LineCatalogue::parseServedLines(QString::fromUtf8(file.readAll()), &why);
            if (!lines)
                return fail(QStringLiteral("--lines %1: %2").arg(*v, why));
            // A second --lines replaces the first, whereas each --line adds to extraLines.
            options.servedLines = *lines;
        } else if (a == QLatin1String("--account")) {
            const auto seed = SeedAccount::parse(*v);
            if (!seed)
                return fail(QStringLiteral("--account takes USER:PASSWORD[:super|vip|plain]"));
            extra << *seed;
        } else {
            return fail(QStringLiteral("unknown option %1\n%2").arg(a, usage()));
        }
        if (!ok)
            return fail(QStringLiteral("%1: not a number: %2").arg(a, *v));
    }
    QString error;
    const auto settings = ServiceSettings::load(ServiceSettings::configPath(config), &error);
    if (!settings)
        return fail(error);
    // Only literal addresses are taken: QHostAddress does not look up names, so a host name gives
    // a null address and is refused.
    const QHostAddress address(listen);
    if (address.isNull())
        return fail(QStringLiteral("--listen: not an address: %1").arg(listen));
    // The clearing has to come before the accounts from --account are appended, or
    // --no-demo-accounts would remove those too.
    if (!demoAccounts)
        options.accounts.clear();
    options.accounts << extra;

    // Created on the heap and handed to qApp because it has to outlive this function: main enters
    // the event loop only after serve has returned.
    auto *service = new ReferenceService(*settings, options, qApp);
    // A result of 0 means that listening failed.
    if (service->listen(address, port) == 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(listen).arg(port));
    qCInfo(lcDevService).noquote() << "reference service at" << service->baseAddress();
    return -1;
}

// orvaneip-devservice config FILE [--port N]: fresh keys and the addresses of a service on
// 127.0.0.1:N, one file for the service and its clients alike.
int config(const QStringList &args)
{
    QString file;
    quint16 port = 8080;
    for (int i = 0; i < args.size(); ++i) {
        // A --port at the very end has no value, fails this condition and is reported below as an
        // unknown option.
        if (args.at(i) == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            port = args.at(++i).toUShort(&ok);
            // Port 0 is refused because the number becomes part of the address that clients call.
            if (!ok || port == 0)
                return fail(QStringLiteral("--port: not a port: %1").arg(args.at(i)));
        } else if (file.isEmpty() && !args.at(i).startsWith(QLatin1Char('-'))) {
            file = args.at(i);
        } else {
            return fail(QStringLiteral("unknown option %1\n%2").arg(args.at(i), usage()));
        }
    }
    if (file.isEmpty())
        return fail(QStringLiteral("config needs a FILE\n%1").arg(usage()));
    const ServiceSettings settings =
        ServiceSettings::generated(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QString error;
    if (!settings.save(file, &error))
        return fail(QStringLiteral("cannot write %1").arg(error));
    QTextStream(stdout) << "wrote " << file << " for a service at "
                        << settings.defaultServiceAddress << "\n";
    return 0;
}

// orvaneip-devservice beacon --config FILE --domains "a|b" > bg.gif: a beacon for any file host.
int beacon(const QStringList &args)
{
    // The beacon goes out through standard output, while fail writes to standard error, so a
    // message does not end up in the redirected file.
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write to standard output"));
    return BeaconBuilder::runCommand(args, out);
}

// orvaneip-devservice dns --listen ADDRESS [--port N] NAME=IPV4...
int dns(const QStringList &args)
{
    QHostAddress listen;
    quint16 port = 53;
    // Owned by the application, since on success it goes on answering after this function has
    // returned.
    auto *resolver = new TunnelResolver(QCoreApplication::instance());
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Without a value after it, either option falls through to the NAME=IPV4 test and is
        // refused there.
        if ((a == QLatin1String("--listen") || a == QLatin1String("--port")) &&
            i + 1 < args.size()) {
            const QString v = args.at(++i);
            bool ok = true;
            if (a == QLatin1String("--listen"))
                listen = QHostAddress(v);
            else
                port = quint16(v.toUInt(&ok));
            if (!ok || (a == QLatin1String("--listen") && listen.isNull()))
                return fail(QStringLiteral("bad value for %1: %2").arg(a, v));
            continue;
        }
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        const QHostAddress address(eq > 0 ? a.mid(eq + 1) : QString());
        // IPv6 addresses are refused because the resolver answers with A records, which hold four
        // bytes.
        if (eq <= 0 || address.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("not NAME=IPV4: %1").arg(a));
        // A name given twice keeps the last address.
        resolver->addAnswer(a.left(eq), address);
    }
    // There is no default address: the resolver belongs on one inside the tunnel, which only the
    // caller knows.
    if (listen.isNull())
        return fail(QStringLiteral("dns needs --listen ADDRESS"));
    QString error;
    // The socket is bound here, but queries are answered only when main runs the event loop.
    if (!resolver->listen(listen, port, &error))
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(listen.toString())
                        .arg(port)
                        .arg(error));
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before a command runs, because serve and dns make it the owner of their objects.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvaneip-devservice"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Each subcommand returns an exit code, or -1 to keep running in the event loop.
    const std::map<QString, std::function<int(const QStringList &)>> commands{
        {QStringLiteral("serve"), serve},
        {QStringLiteral("beacon"), beacon},
        {QStringLiteral("config"), config},
        {QStringLiteral("dns"), dns},
        {QStringLiteral("swanctl"),
         [](const QStringList &a) {
             // The stream lives only for this call and is flushed when it is destroyed, so the
             // messages are out before the exit code is used.
             QTextStream err(stderr);
             return SwanctlConfig::runCommand(a, err);
         }},
    };
    // serve is the default: "--config FILE" alone does the same as "serve --config FILE". A first
    // word that is no command stays in args, and serve then treats it as an option.
    auto command = commands.find(QStringLiteral("serve"));
    if (!args.isEmpty() && commands.count(args.first())) {
        command = commands.find(args.first());
        // The commands expect their options only, without their own name in front.
        args.removeFirst();
    }
    const int code = command->second(args);
    // Commands that finish their work, or fail, end the program here; serve and dns reach the
    // event loop once they are listening.
    if (code >= 0)
        return code;
    return QCoreApplication::exec();
}
