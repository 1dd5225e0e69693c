/*
 * Runs one command line from its arguments to an exit code. start() parses the options, prepares
 * settings and data directory, then chains discovery, login and the command as continuations, each
 * started by the one before. A step that fails does not call the next one but reports through the
 * shared CliContext, whose finish callback stops the deadline and emits finished(). One timer
 * bounds the whole chain, and m_discovering tells its handler which stage was running.
 */
#include "app/cli/CliApplication.h"

#include "Client/LoginClient.h"
#include "Discovery/ServiceDiscovery.h"
#include "Network/LoginSession.h"
#include "Network/ServiceAddressStore.h"
#include "Platform/DataDirectory.h"
#include "Platform/HttpClient.h"
#include "Platform/ServiceSettings.h"
#include "Platform/UserNotice.h"
#include "Storage/Settings.h"
#include "app/cli/AccountCommand.h"
#include "app/cli/CitiesCommand.h"
#include "app/cli/CliAccountText.h"
#include "app/cli/CliDemoLogin.h"
#include "app/cli/CliPassword.h"
#include "app/cli/CliSchema.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CliSessionStore.h"
#include "app/cli/CompletionNames.h"
#include "app/cli/ConnectCommand.h"
#include "app/cli/DisconnectCommand.h"
#include "app/cli/DiscoverCommand.h"
#include "app/cli/FavouritesCommand.h"
#include "app/cli/HistoryCommand.h"
#include "app/cli/InfoCommand.h"
#include "app/cli/LeakProtectionCommand.h"
#include "app/cli/LinesCommand.h"
#include "app/cli/LoginCommand.h"
#include "app/cli/LogoutCommand.h"
#include "app/cli/OrderCommand.h"
#include "app/cli/OrdersCommand.h"
#include "app/cli/PackagesCommand.h"
#include "app/cli/PingCommand.h"
#include "app/cli/PriceCommand.h"
#include "app/cli/ProvincesCommand.h"
#include "app/cli/RandomLineCommand.h"
#include "app/cli/RecentCommand.h"
#include "app/cli/RegisterCommand.h"
#include "app/cli/RotateCommand.h"
#include "app/cli/StatusCommand.h"
#ifdef ORVANEIP_DEMO
#include "app/demo/DemoLauncher.h"
#include "devservice/DemoPlugin.h"
#endif

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Fills the last placeholder of usage(), so the text keeps its shape in builds with and without
// the demo.
QString demoHelp()
{
#ifdef ORVANEIP_DEMO
    return DemoLauncher::accountsHelp();
#else
    return QStringLiteral("not in this build");
#endif
}

// The global options that take a value.
const QStringList ValueOptions{QStringLiteral("--config"), QStringLiteral("--data-dir"),
                               QStringLiteral("--user"),   QStringLiteral("--timeout"),
                               QStringLiteral("--fields"), QStringLiteral("-f")};

// The --timeout taken: a tenth of a second at least, an hour at most (beyond any exchange
// with the service).
constexpr double MinimumTimeoutSeconds = 0.1;
// In milliseconds this is 3,600,000, well within an int, which the conversion in start() relies
// on.
constexpr double MaximumTimeoutSeconds = 3600;

// Drops the core's debug, info and warning lines; what goes wrong for the user reaches the
// command as a result, and says so itself.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Installed by start() unless --verbose is given. Critical and fatal messages still reach
    // standard error.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

QString programName()
{
    return QStringLiteral("orvaneip-cli");
}

} // namespace

CliApplication::CliApplication(QObject *parent) : QObject(parent)
{
    registerCommands();
}

CliApplication::~CliApplication() = default;

// A command that is not added here is unknown to find(), and start() answers it with a usage
// error.
void CliApplication::registerCommands()
{
    // Every command of the client is listed here, in the order of the usage text.
    add(std::make_unique<DiscoverCommand>());
    add(std::make_unique<RegisterCommand>());
    add(std::make_unique<LoginCommand>());
    add(std::make_unique<LogoutCommand>());
    add(std::make_unique<ProvincesCommand>());
    add(std::make_unique<CitiesCommand>());
    add(std::make_unique<LinesCommand>());
    add(std::make_unique<RandomLineCommand>());
    add(std::make_unique<AccountCommand>());
    add(std::make_unique<OrdersCommand>());
    add(std::make_unique<PackagesCommand>());
    add(std::make_unique<PriceCommand>());
    add(std::make_unique<OrderCommand>());
    add(std::make_unique<PingCommand>());
    add(std::make_unique<ConnectCommand>());
    add(std::make_unique<DisconnectCommand>());
    add(std::make_unique<StatusCommand>());
    add(std::make_unique<RotateCommand>());
    add(std::make_unique<FavouritesCommand>());
    add(std::make_unique<RecentCommand>());
    add(std::make_unique<HistoryCommand>());
    add(std::make_unique<LeakProtectionCommand>());
    add(std::make_unique<InfoCommand>());
}

// Takes ownership. The pointers find() returns stay valid when the vector grows, because only the
// unique_ptrs move, not the commands.
void CliApplication::add(std::unique_ptr<CliCommand> command)
{
    m_commands.push_back(std::move(command));
}

// The match is exact and case-sensitive. The words "help" and "__complete" are not registered, so
// start() deals with them before it treats a null result as an error.
CliCommand *CliApplication::find(const QString &name) const
{
    for (const auto &c : m_commands)
        if (c->name() == name)
            return c.get();
    return nullptr;
}

QString CliApplication::usage() const
{
    QString text = QStringLiteral(
        "usage: orvaneip-cli [OPTIONS] COMMAND [ARGS]\n"
        "       orvaneip-cli help COMMAND | COMMAND --help\n"
        "\n"
        "options:\n"
        "  --config FILE      the settings supplied with the service (else ORVANEIP_CONFIG,\n"
        "                     ~/.config/OrvaneIP/orvaneip.ini, /etc/xdg/OrvaneIP/orvaneip.ini)\n"
        "  --data-dir DIR     the client's files (else ORVANEIP_DATA_DIR, "
        "~/.local/share/OrvaneIP)\n"
        "  -j, --json         results as one JSON object per line; failures as an error object\n"
        "  -t, --terse        the results' values, tab-separated, one record a line, no labels\n"
        "  -f, --fields F,G   the fields --terse prints (nested ones dotted: use_detail.last)\n"
        "  -q, --quiet        no results and no notes; the exit code and failures only\n"
        "  --timeout S        the longest the whole command waits for the service, beacons and\n"
        "                     login included (default 15; 1.5 is fine)\n"
        "  --verbose          diagnostics on standard error (the service address, …)\n"
        "  --no-discover      use the stored service address without reading the beacons\n"
        "  --user NAME        the account to log in with\n"
        "  --password-stdin   read the password from the first line of standard input\n"
        "  --demo             run against an embedded reference service and a simulated tunnel\n"
        "  --version          the version and the build number\n"
        "  -h, --help         this text\n"
        "\n"
        "commands:\n");
    // The widest name is found first so the summaries line up: with a longest name of 12 letters,
    // "cities" gets six spaces of padding and then the two fixed ones.
    int width = 0;
    for (const auto &c : m_commands)
        width = qMax(width, int(c->name().size()));
    for (const auto &c : m_commands)
        text += QStringLiteral("  %1  %2\n").arg(c->name().leftJustified(width), c->summary());
    text += QStringLiteral(
                "\n"
                "exit codes: 0 done, 1 refused by the service, 2 usage, settings, a data file or "
                "not\nlogged in, 3 no answer, a transport error, an answer that cannot be used or "
                "a tunnel\nthat did not come up; status: 0 connected, 4 changing, 5 down; ping "
                "keeps ping's own.\n"
                "--demo: %1\n")
                .arg(demoHelp());
    return text;
}

QString CliApplication::commandHelp(const CliCommand &command) const
{
    // The full stop after the summary comes from this format, so summaries are written without
    // one. Trimming removes the space left by an empty synopsis.
    QString text = QStringLiteral("usage: orvaneip-cli [OPTIONS] %1\n\n%2.\n")
                       .arg((command.name() + QLatin1Char(' ') + command.synopsis()).trimmed(),
                            command.summary());
    const QString details = command.details();
    if (!details.isEmpty())
        text += QLatin1Char('\n') + details + QLatin1Char('\n');
    text += QStringLiteral("\nSee 'orvaneip-cli --help' for the options every command takes.\n");
    return text;
}

// Returns an exit code when the run ends during preparation, as with help, version or a usage
// error. It returns -1 once the command chain has been started; the caller then has to run the
// event loop and wait for finished().
int CliApplication::start(const QStringList &arguments)
{
    m_context = std::make_unique<CliContext>([this](int code) {
        // Stopped as soon as a result stands, so the timeout cannot report a second one while
        // finished() is still waiting for the event loop.
        m_deadline.stop();
        // Delivered once the event loop runs, so a command may also finish synchronously.
        QTimer::singleShot(0, this, [this, code] { Q_EMIT finished(code); });
    });
    CliContext &ctx = *m_context;
    // --json anywhere makes even a usage error an error object.
    ctx.json =
        arguments.contains(QStringLiteral("--json")) || arguments.contains(QStringLiteral("-j"));

    // Global options may stand before or after the command; after "--" everything is the
    // command's. The command's own options are its business, and so are short options after
    // a command that has its own (ping's -c, -q, -t).
    CliCommand *command = nullptr;
    QStringList rest;
    bool wantsHelp = false;
    bool operandsOnly = false;
    QString commandWord;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Comes first in the loop, so after "--" even words such as --json are collected as
        // operands.
        if (operandsOnly) {
            rest << a;
            continue;
        }
        // Exactly a dash and one character; a lone "-" and "--" do not count.
        const bool shortForm =
            a.size() == 2 && a.startsWith(QLatin1Char('-')) && a != QLatin1String("--");
        // In "-q ping", -q is the global quiet switch because no command is known yet. In "ping
        // -q" it goes to ping, and in "cities -q" it is global again, as that command has no short
        // options of its own.
        if (shortForm && command && command->hasShortOptions()) {
            rest << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            operandsOnly = true;
            // Passed on after a command word, so the command can see where its plain operands
            // begin.
            if (!commandWord.isEmpty())
                rest << a;
        } else if (a == QLatin1String("--json") || a == QLatin1String("-j")) {
            ctx.json = true;
        } else if (a == QLatin1String("--quiet") || a == QLatin1String("-q")) {
            ctx.quiet = true;
        } else if (a == QLatin1String("--terse") || a == QLatin1String("-t")) {
            ctx.terse = true;
        } else if (a == QLatin1String("--verbose")) {
            ctx.verbose = true;
        } else if (a == QLatin1String("--demo")) {
            ctx.demo = true;
        } else if (a == QLatin1String("--no-discover")) {
            ctx.noDiscover = true;
        } else if (a == QLatin1String("--password-stdin")) {
            ctx.passwordFromStdin = true;
        } else if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
            ctx.printText(QStringLiteral("%1 %2 (build %3)")
                              .arg(programName(), QStringLiteral(ORVANEIP_VERSION))
                              .arg(ORVANEIP_BUILD_NUMBER));
            // Ends at once; arguments after --version are not looked at.
            return CliContext::Success;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Only remembered here, because the command may still follow: "--help cities" and
            // "cities --help" give the same text.
            wantsHelp = true;
        } else if (ValueOptions.contains(a)) {
            // Checked before the index is advanced, since an option at the end of the line has no
            // next argument to read.
            if (i + 1 >= arguments.size()) {
                ctx.usageError(QStringLiteral("option '%1' needs a value").arg(a));
                return CliContext::Usage;
            }
            // The next argument is the value whatever it looks like, and advancing i keeps the
            // loop from parsing it again.
            const QString v = arguments.at(++i);
            if (a == QLatin1String("--config")) {
                ctx.configFile = v;
            } else if (a == QLatin1String("--user")) {
                ctx.user = v;
            } else if (a == QLatin1String("--data-dir")) {
                m_dataDir = v;
            } else if (a == QLatin1String("--fields") || a == QLatin1String("-f")) {
                // Choosing fields implies the terse form, so conflictingOptions() treats --fields
                // like --terse.
                ctx.terse = true;
                // Empty parts are dropped, so "ip,,status" gives two fields, while "," alone gives
                // none and is refused below.
                ctx.fields = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
                for (QString &f : ctx.fields)
                    f = f.trimmed();
                if (ctx.fields.isEmpty()) {
                    ctx.usageError(QStringLiteral("%1 needs field names, like ip,status").arg(a));
                    return CliContext::Usage;
                }
            } else {
                // Only --timeout is left of ValueOptions here. An option added to that list needs
                // its own branch above, or its value would be read as seconds.
                bool ok = false;
                const double seconds = v.toDouble(&ok);
                // The negated comparison also refuses "nan", for which every ordering test is
                // false. 0.05 is too small and 3601 too large, while 0.1 and 3600 themselves pass.
                if (!ok || !(seconds >= MinimumTimeoutSeconds) || seconds > MaximumTimeoutSeconds) {
                    ctx.usageError(QStringLiteral("--timeout needs a number of seconds from %1 to "
                                                  "%2 (1.5 is fine), not '%3'")
                                       .arg(MinimumTimeoutSeconds)
                                       .arg(MaximumTimeoutSeconds)
                                       .arg(v));
                    return CliContext::Usage;
                }
                ctx.timeoutSeconds = seconds;
            }
        } else if (commandWord.isEmpty()) {
            // An unknown option is refused only before the command word; after it, the word goes
            // to rest for the command to judge.
            if (a.startsWith(QLatin1Char('-'))) {
                ctx.usageError(QStringLiteral("unknown option '%1'").arg(a));
                return CliContext::Usage;
            }
            commandWord = a;
            // Looked up already here so that the following arguments can be tested against
            // hasShortOptions(). A null result is no error yet.
            command = find(commandWord);
        } else {
            rest << a;
        }
    }

    // Handled before the settings, the deadline and the data directory check, because completion
    // must not depend on them. A --data-dir or --demo on the line has already been taken in.
    if (commandWord == QLatin1String("__complete"))
        return complete(rest);
    if (commandWord == QLatin1String("help")) {
        if (rest.isEmpty()) {
            ctx.printText(usage().trimmed());
            return CliContext::Success;
        }
        // "help cities" is turned into "cities --help", so an unknown name gets the same error on
        // both ways.
        commandWord = rest.takeFirst();
        wantsHelp = true;
        if (!rest.isEmpty()) {
            ctx.usageError(QStringLiteral("help takes one command"));
            return CliContext::Usage;
        }
    }
    // Asked-for help is a result and succeeds. Without that request the missing command is an
    // error: an error object under --json, otherwise the whole usage text on standard error.
    if (commandWord.isEmpty()) {
        if (wantsHelp) {
            ctx.printText(usage().trimmed());
            return CliContext::Success;
        }
        if (ctx.json) {
            ctx.usageError(QStringLiteral("no command given (see 'orvaneip-cli --help')"));
            return CliContext::Usage;
        }
        std::fprintf(stderr, "%s\n", usage().trimmed().toUtf8().constData());
        return CliContext::Usage;
    }
    // Looked up again, since "help NAME" has replaced the command word after the loop.
    command = find(commandWord);
    if (!command) {
        ctx.usageError(QStringLiteral("unknown command '%1'").arg(commandWord));
        return CliContext::Usage;
    }
    // Answered before options, settings and data directory are checked, so help works on a machine
    // without a settings file.
    if (wantsHelp) {
        ctx.printText(commandHelp(*command).trimmed());
        return CliContext::Success;
    }
    // Has to be set before conflictingOptions(), which looks up the allowed field names by it.
    ctx.command = command->name();
    if (const QString conflict = conflictingOptions(); !conflict.isEmpty()) {
        ctx.usageError(conflict);
        return CliContext::Usage;
    }
    // The core's console lines are diagnostics: only --verbose shows them.
    if (!ctx.verbose)
        qInstallMessageHandler(quietMessages);

    // Messages the core shows through UserNotice, such as those of VpnManager::reportProblem(), go
    // through the context here.
    UserNotice::setPresenter([this](const QString &text) { m_context->info(text); });
    // Connected before the command runs, so a damaged preferences file met on the way is reported.
    // An empty second path means that the file could not be moved.
    connect(&Settings::instance(), &Settings::preferencesSetAside, this,
            [this](const QString &path, const QString &aside) {
                m_context->info(aside.isEmpty()
                                    ? QStringLiteral("the preferences file %1 is damaged and "
                                                     "could not be moved aside")
                                          .arg(path)
                                    : QStringLiteral("the preferences file was damaged: it is "
                                                     "kept as %1 and the settings are back to "
                                                     "their defaults")
                                          .arg(aside));
            });
    // Has to precede checkDataDirectory() and the command, as files such as the VPN profile are
    // placed under this path.
    DataDirectory::setPath(m_dataDir);
    // Every exchange with the service ends within the timeout: silence and the whole; and the
    // command as a whole, beacons and login included, unless it runs until it is stopped.
    const int timeoutMs = int(std::lround(ctx.timeoutSeconds * 1000));
    // 1.5 seconds arrive here as 1500, and the smallest accepted value, 0.1, as 100.
    HttpClient::shared().setTransferTimeout(timeoutMs);
    HttpClient::shared().setDeadline(timeoutMs);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &CliApplication::deadlinePassed);
    // Started before settings, discovery and login, so the time they take counts against the same
    // limit.
    m_deadline.start(timeoutMs);
    QString error;
    // The demo brings settings of its own and replaces the settings file. A command that needs no
    // settings starts neither.
    if (command->needsSettings() && !(ctx.demo ? startDemo(&error) : loadSettings(&error))) {
        ctx.settingsError(error);
        return CliContext::Usage;
    }
    // The reason has already been reported through the context when this fails.
    if (!checkDataDirectory(*command, rest))
        return CliContext::Usage;

    // The login command must log in anew even when an earlier session is still kept.
    const bool fresh = command->name() == QLatin1String("login");
    // Captures by value, because discovery may call this after start() has returned; the command
    // itself stays owned by m_commands.
    auto runCommand = [this, command, rest, fresh] {
        auto run = [this, command, rest] {
            // A command that runs until it is stopped has its own bounds from here on.
            if (!command->boundedByTimeout(rest))
                m_deadline.stop();
            command->run(*m_context, rest);
        };
        // Comes after discovery, since a login already needs the service address. If no session
        // can be had, run is not called and the context carries the error.
        if (command->needsSession())
            acquireSession(fresh, run);
        else
            run();
    };
    if (command->needsServiceFor(rest))
        discover(runCommand);
    else
        runCommand();
    // Returned even when the command has already finished, because its exit code arrives through
    // finished() in any case.
    return -1;
}

int CliApplication::complete(const QStringList &args)
{
    // From the data directory alone: no settings, no service, nothing made or changed, and
    // no message, since a shell would show it in the middle of the command line.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QString dir = m_dataDir;
#ifdef ORVANEIP_DEMO
    // The demo keeps its files in a directory of its own, so completion has to look there for the
    // names a demo run stored.
    if (m_context->demo)
        dir = DemoPlugin::dataDirectoryFor(dir);
#endif
    if (dir.isEmpty())
        dir = DataDirectory::location();
    // Without the directory no names have been kept: that is an empty answer and not an error.
    if (!QFileInfo(dir).isDir())
        return CliContext::Success;
    DataDirectory::setPath(dir);
    QStringList names;
    // value() gives an empty string for an argument that is absent, so a short line needs no
    // length check.
    if (!CompletionNames().list(args.value(0), args.value(1), &names))
        return CliContext::Usage;
    for (const QString &name : std::as_const(names))
        m_context->printText(name);
    return CliContext::Success;
}

// Finds out before the command starts whether its files can be written, so that a command which
// depends on them does not first change something at the service. Returns false only for Must.
bool CliApplication::checkDataDirectory(const CliCommand &command, const QStringList &args)
{
    CliContext &ctx = *m_context;
    const CliCommand::Keeping keeping = command.keeping(args);
    // Commands that keep nothing are not held up by an unwritable directory, nor told about it.
    if (keeping == CliCommand::Keeping::Nothing)
        return true;
    const QString problem = DataDirectory::problem();
    if (problem.isEmpty())
        return true;
    switch (keeping) {
    case CliCommand::Keeping::Must:
        ctx.storageError(QStringLiteral("%1 cannot be kept in the data directory (%2); choose "
                                        "a folder this user may write with --data-dir DIR or "
                                        "ORVANEIP_DATA_DIR")
                             .arg(command.kept(), problem));
        return false;
    // The result is still useful without the stored by-product, so the command goes on after a
    // note.
    case CliCommand::Keeping::Helps:
        ctx.note(QStringLiteral("the data directory cannot be written (%1): %2 are not kept")
                     .arg(problem, command.kept()));
        return true;
    // This command itself can work, so the note warns about the others that would fail.
    case CliCommand::Keeping::Reads:
        ctx.note(QStringLiteral("the data directory cannot be written (%1): login, connect and "
                                "the other commands that keep files there will fail")
                     .arg(problem));
        break;
    case CliCommand::Keeping::Nothing:
        break;
    }
    return true;
}

// Returns the first conflict as a message, or an empty string when the options fit together.
// ctx.command must be set by then.
QString CliApplication::conflictingOptions() const
{
    const CliContext &ctx = *m_context;
    if (ctx.json && ctx.terse)
        return QStringLiteral("--json and --terse (or --fields) are two forms of the result; "
                              "give one");
    if (ctx.quiet && ctx.verbose)
        return QStringLiteral("--quiet and --verbose cannot be combined");
    if (ctx.quiet && ctx.terse)
        return QStringLiteral("--quiet prints no result; it takes no --terse or --fields");
    // Without --fields the loop has nothing to test. A command whose schema lists no fields
    // refuses the first one given.
    const QStringList known = CliSchema::instance().fields(ctx.command);
    for (const QString &f : ctx.fields)
        if (!known.contains(f))
            return known.isEmpty()
                       ? QStringLiteral("%1 has no fields to choose from").arg(ctx.command)
                       : QStringLiteral("%1 has no field '%2'; its fields: %3")
                             .arg(ctx.command, f, known.join(QLatin1Char(',')));
    return QString();
}

void CliApplication::deadlinePassed()
{
    CliContext &ctx = *m_context;
    // Leaves a result that already stands alone, so a command does not report both an answer and a
    // timeout.
    if (ctx.finished())
        return;
    // The message depends on the stage: during discovery no service has answered yet, so the
    // beacons are named, and later the service itself.
    const QString where = CliServiceCall::serviceName();
    ctx.transportError(
        m_discovering
            ? QStringLiteral("the service could not be found within %1 s (--timeout bounds the "
                             "whole command, the beacon files included; --no-discover skips "
                             "them)")
                  .arg(ctx.timeoutText())
            : QStringLiteral("no answer from %1 within %2 s (--timeout bounds the whole command)")
                  .arg(where, ctx.timeoutText()));
}

bool CliApplication::loadSettings(QString *error)
{
    const QString path = ServiceSettings::configPath(m_context->configFile);
    if (path.isEmpty()) {
        // Where this program looked, as it looked there, and how to get a file.
        QStringList places;
        // The list is built from the configuration directories of this system and user, so the
        // message names real paths to put the file in.
        for (const QString &dir :
             QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
            places << dir + QStringLiteral("/OrvaneIP/orvaneip.ini");
        places << QCoreApplication::applicationDirPath() + QStringLiteral("/orvaneip.ini");
        *error =
            QStringLiteral("no settings file: none given (--config FILE or ORVANEIP_CONFIG) "
                           "and none found at %1. The service's operator supplies the "
                           "file; %2 shows every key, and 'orvaneip-devservice config "
                           "FILE' writes one for the reference service")
                .arg(places.join(QStringLiteral(", ")), QStringLiteral(ORVANEIP_EXAMPLE_SETTINGS));
        return false;
    }
    // load() writes the reason into error itself, and nothing is installed unless the whole load
    // succeeded.
    const auto settings = ServiceSettings::load(path, error);
    if (!settings)
        return false;
    ServiceSettings::install(*settings);
    return true;
}

bool CliApplication::startDemo(QString *error)
{
#ifdef ORVANEIP_DEMO
    // A reference service inside this process, with settings made for it; its accounts and
    // sessions last as long as the command. It is built on a thread of its own while the
    // command gets going; its first request waits in the socket's queue until it is ready.
    // The demo's passwords stay in this process: in the desktop's keyring they would replace
    // the account password that a normal start stored.
    if (qEnvironmentVariableIsEmpty("ORVANEIP_SECRET_STORE"))
        qputenv("ORVANEIP_SECRET_STORE", "memory");
    auto demo = std::make_shared<DemoLauncher>();
    if (!demo->start(m_dataDir, error))
        return false;
    // The service is built on its own thread, so it may still fail after start() has returned
    // true; that is then reported as a settings error.
    connect(demo.get(), &DemoLauncher::failed, this,
            [this](const QString &text) { m_context->settingsError(text); });
    // Kept in a member, because the service has to outlive this method and answer the command's
    // requests.
    m_demoService = demo;
    m_context->info(QStringLiteral("demo service at %1, data in %2")
                        .arg(demo->baseAddress(), demo->dataDirectory()));
    return true;
#else
    *error = QStringLiteral("this build has no demo (built with ORVANEIP_DEMO=OFF)");
    return false;
#endif
}

void CliApplication::discover(std::function<void()> next)
{
    // Like the login screen: look for the current domain first, and go on with the default
    // address when no beacon leads anywhere.
    CliContext &ctx = *m_context;
    // Read by deadlinePassed(), and set before the first request so that a timeout during
    // discovery is described as one.
    m_discovering = !ctx.noDiscover;
    if (ctx.noDiscover) {
        ctx.info(QStringLiteral("service address: %1 (discovery skipped)")
                     .arg(ServiceAddressStore::helper().serviceAddress()));
        next();
        return;
    }
    DiscoverCommand::runDiscovery(
        ctx,
        [this, next](const QString &address) {
            // Cleared before next(), so a timeout from here on is blamed on the service and no
            // longer on the beacons.
            m_discovering = false;
            m_context->info(QStringLiteral("service address: %1").arg(address));
            next();
        },
        [this, next] {
            // Finding no beacon is not a failure: the chain goes on with the address the store
            // holds.
            m_discovering = false;
            m_context->info(QStringLiteral("service address: %1 (no beacon led to a working "
                                           "domain; using the default)")
                                .arg(ServiceAddressStore::helper().serviceAddress()));
            next();
        });
}

// Gets a session in one of three ways: a demo login, a login with a given password, or the session
// kept by an earlier login. next runs only when one of them succeeded; otherwise the context has
// the error.
void CliApplication::acquireSession(bool fresh, std::function<void()> next)
{
    CliContext &ctx = *m_context;
    const std::optional<QString> given = CliPassword::given(ctx);
    const QString lastName = Settings::text(Settings::UserName);

    if (ctx.demo) {
        // The demo's service lives as long as this process: each run logs in again, as the
        // account the last demo login chose (demo01 at first), with its known password.
        const std::optional<QString> account =
            ctx.user.isEmpty() ? CliDemoLogin::storedAccount() : std::optional<QString>(ctx.user);
        // After a demo logout no account is stored. Only the login command may then fall back to
        // the default account; the others ask for a login first.
        if (!account && !fresh) {
            ctx.usageError(QStringLiteral("not logged in (the demo was logged out): run "
                                          "'orvaneip-cli --demo login'"));
            return;
        }
        const QString username = account.value_or(CliDemoLogin::defaultAccount());
        // A password given by the user wins over the known one, which also allows accounts that
        // are not in the demo's list.
        const std::optional<QString> password = given ? given : CliDemoLogin::passwordOf(username);
        if (!password) {
            ctx.usageError(QStringLiteral("%1 is no demo account: give its password on standard "
                                          "input (--password-stdin) or in ORVANEIP_PASSWORD")
                               .arg(username));
            return;
        }
        login(username, *password, std::move(next));
        return;
    }

    // A given password leads to a new login for whichever command is run, even when a session is
    // kept. The name is --user, else the one last stored in the settings.
    if (given || fresh) {
        const QString username = ctx.user.isEmpty() ? lastName : ctx.user;
        if (username.isEmpty()) {
            ctx.usageError(QStringLiteral("no account to log in with: give --user NAME"));
            return;
        }
        // Only the login command gets here without a password, because the others then use the
        // kept session.
        if (!given) {
            ctx.usageError(QStringLiteral("the password is needed: on standard input "
                                          "(--password-stdin) or in ORVANEIP_PASSWORD"));
            return;
        }
        login(username, *given, std::move(next));
        return;
    }

    // The login kept by 'login'; no password is read from anywhere.
    QString why;
    const CliSessionStore store;
    QString whereWhy;
    // Asked separately, because read() alone would not tell a missing login from a place that
    // cannot be determined, and the two need different advice.
    const bool placeKnown = !store.filePath(&whereWhy).isEmpty();
    bool unreadable = false;
    const std::optional<CliSessionStore::Session> session = store.read(&why, &unreadable);
    // A kept login that exists but cannot be read is a file problem; calling it "not logged in"
    // would hide the cause.
    if (!session && unreadable) {
        ctx.storageError(QStringLiteral("the kept login: %1").arg(why));
        return;
    }
    if (!session) {
        // The user id completes the usual runtime path in the message, so user 1000 is pointed to
        // /run/user/1000.
        if (!placeKnown) {
            // cron, su, a system service: a login made in a login session is out of sight.
            ctx.usageError(QStringLiteral("not logged in here: a login is kept in "
                                          "$XDG_RUNTIME_DIR/OrvaneIP/, and %1, so a login made "
                                          "elsewhere cannot be found. Give the password to this "
                                          "command (--password-stdin or ORVANEIP_PASSWORD), or "
                                          "run it where XDG_RUNTIME_DIR is set (/run/user/%2)")
                               .arg(whereWhy)
                               .arg(::geteuid()));
            return;
        }
        // An empty reason means that no login was kept at all; otherwise the reason is put into
        // the message.
        ctx.usageError(
            why.isEmpty() ? QStringLiteral("not logged in: run 'orvaneip-cli login' first, or "
                                           "give the password to this command "
                                           "(--password-stdin or ORVANEIP_PASSWORD)")
                          : QStringLiteral("not logged in: %1; run 'orvaneip-cli login'").arg(why));
        return;
    }
    // A --user that differs from the kept login is refused, so the command does not act on another
    // account than the one named.
    if (!ctx.user.isEmpty() && ctx.user != session->username) {
        ctx.usageError(QStringLiteral("logged in as %1, not %2: give %2's password to this "
                                      "command, or log in as %2")
                           .arg(session->username, ctx.user));
        return;
    }
    // The session has to be taken over before next(), since the command's requests depend on it.
    if (QString unkept; !CliSessionStore::adopt(*session, &unkept)) {
        ctx.storageError(QStringLiteral("the kept login of %1 cannot be used: %2")
                             .arg(session->username, unkept));
        return;
    }
    // A session the service no longer knows is forgotten here too.
    ctx.onSessionExpired = [] { CliSessionStore().remove(); };
    next();
}

void CliApplication::login(const QString &username, const QString &password,
                           std::function<void()> next)
{
    // A password login signs with the account name, not a WeChat name.
    LoginSession::share().setIsWeChatLogin(false);
    m_context->progress(QStringLiteral("logging in as %1…").arg(username));
    // The callback captures only this and next, so the password is not carried along in it.
    LoginClient::share().login(username, password, [this, next](const AccountResult &r) {
        CliContext &c = *m_context;
        // Only Succeeded continues the chain. Each other outcome ends the command with the error
        // kind that fits: wrong input, a refusal with the service's code, a file or transport
        // failure, or an unusable answer.
        switch (r.outcome) {
        case AccountResult::Succeeded:
            next();
            break;
        case AccountResult::Invalid:
            c.usageError(CliAccountText::of(r));
            break;
        case AccountResult::Overtop:
        case AccountResult::Refused:
            c.refuse(r.code, r.message);
            break;
        case AccountResult::Failed:
            // The service took the login, but this machine cannot keep it: a file's failure.
            if (r.problem == AccountResult::NotSaved)
                c.storageError(QStringLiteral("the service took the login, but the account's "
                                              "files cannot be written: %1")
                                   .arg(r.message));
            else
                c.transportError(QStringLiteral("the login failed: %1").arg(CliAccountText::of(r)));
            break;
        case AccountResult::Unanswered:
            c.decodingError(QStringLiteral("the login answer carries no result"));
            break;
        }
    });
}
