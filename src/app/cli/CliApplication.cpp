#include "app/cli/CliApplication.h"

#include "Network/NetRequestCenter.h"
#include "Platform/DataDirectory.h"
#include "Platform/ServiceSettings.h"
#include "Platform/UserNotice.h"
#include "Storage/KRSaver.h"
#include "Storage/Saver.h"
#include "app/cli/AccountCommand.h"
#include "app/cli/CitiesCommand.h"
#include "app/cli/CliPassword.h"
#include "app/cli/ConnectCommand.h"
#include "app/cli/DisconnectCommand.h"
#include "app/cli/DiscoverCommand.h"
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
#include "app/cli/RegisterCommand.h"
#include "app/cli/RotateCommand.h"
#include "app/cli/StatusCommand.h"
#include "devservice/DemoEnvironment.h"

#include <QTimer>

CliApplication::CliApplication(QObject *parent) : QObject(parent)
{
    registerCommands();
}

CliApplication::~CliApplication() = default;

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
}

void CliApplication::add(std::unique_ptr<CliCommand> command)
{
    m_commands.push_back(std::move(command));
}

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
        "usage: orvaneip-cli [--config FILE] [--data-dir DIR] [--json] [--demo] [--no-discover]\n"
        "                    [--user NAME] [--password-stdin] COMMAND [ARGS]\n"
        "commands:\n");
    for (const auto &c : m_commands)
        text +=
            QStringLiteral("  %1\n").arg((c->name() + QLatin1Char(' ') + c->synopsis()).trimmed());
    text += QStringLiteral("--demo runs against an embedded reference service; %1\n")
                .arg(DemoEnvironment::accountsHelp());
    return text;
}

int CliApplication::start(const QStringList &arguments)
{
    m_context = std::make_unique<CliContext>([this](int code) {
        // Delivered once the event loop runs, so a command may also finish synchronously.
        QTimer::singleShot(0, this, [this, code] { Q_EMIT finished(code); });
    });
    CliContext &ctx = *m_context;

    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        auto value = [&](QString &out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments.at(++i);
            return true;
        };
        if (a == QLatin1String("--json")) {
            ctx.json = true;
        } else if (a == QLatin1String("--demo")) {
            ctx.demo = true;
        } else if (a == QLatin1String("--no-discover")) {
            ctx.noDiscover = true;
        } else if (a == QLatin1String("--password-stdin")) {
            ctx.passwordFromStdin = true;
        } else if (a == QLatin1String("--config") || a == QLatin1String("--data-dir") ||
                   a == QLatin1String("--user")) {
            QString v;
            if (!value(v)) {
                ctx.usageError(QStringLiteral("%1 needs a value").arg(a));
                return CliContext::Usage;
            }
            (a == QLatin1String("--config") ? ctx.configFile
             : a == QLatin1String("--user") ? ctx.user
                                            : m_dataDir) = v;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            ctx.printText(usage());
            return 0;
        } else {
            rest << a;
        }
    }
    if (rest.isEmpty()) {
        ctx.info(usage());
        return CliContext::Usage;
    }
    CliCommand *command = find(rest.takeFirst());
    if (!command) {
        ctx.info(usage());
        return CliContext::Usage;
    }

    UserNotice::setPresenter([this](const QString &text) { m_context->info(text); });
    DataDirectory::setPath(m_dataDir);
    QString error;
    if (command->needsSettings() && !(ctx.demo ? startDemo(&error) : loadSettings(&error))) {
        ctx.info(QStringLiteral("orvaneip-cli: %1").arg(error));
        return CliContext::Usage;
    }

    auto runCommand = [this, command, rest] {
        if (command->needsSession())
            login([this, command, rest] { command->run(*m_context, rest); });
        else
            command->run(*m_context, rest);
    };
    if (command->needsService())
        discover(runCommand);
    else
        runCommand();
    return -1;
}

bool CliApplication::loadSettings(QString *error)
{
    const auto settings =
        ServiceSettings::load(ServiceSettings::configPath(m_context->configFile), error);
    if (!settings)
        return false;
    ServiceSettings::install(*settings);
    return true;
}

bool CliApplication::startDemo(QString *error)
{
    // A reference service inside this process, with settings made for it; its accounts and
    // sessions last as long as the command.
    // The demo's passwords stay in this process: in the desktop's keyring they would replace
    // the account password that a normal start stored.
    if (qEnvironmentVariableIsEmpty("ORVANEIP_SECRET_STORE"))
        qputenv("ORVANEIP_SECRET_STORE", "memory");
    auto demo = std::make_shared<DemoEnvironment>();
    if (!demo->start(m_dataDir, error))
        return false;
    m_demoService = demo;
    CliContext &ctx = *m_context;
    // The demo logs in as its VIP account unless an account or a password is given.
    const SeedAccount account = SeedAccount::demoAccounts().constFirst();
    if (ctx.user.isEmpty() && !ctx.passwordFromStdin && qgetenv("ORVANEIP_PASSWORD").isNull()) {
        ctx.user = account.username;
        qputenv("ORVANEIP_PASSWORD", account.password.toUtf8());
    }
    ctx.info(QStringLiteral("demo service at %1, data in %2")
                 .arg(demo->service()->baseAddress(), demo->dataDirectory()));
    return true;
}

void CliApplication::discover(std::function<void()> next)
{
    // Like the login screen: look for the current domain first, and go on with the default
    // address when no beacon leads anywhere.
    if (m_context->noDiscover) {
        m_context->info(QStringLiteral("service address: %1 (discovery skipped)")
                            .arg(Saver::helper().domainPerfixString()));
        next();
        return;
    }
    DiscoverCommand::runDiscovery(
        [this, next](const QString &address) {
            m_context->info(QStringLiteral("service address: %1").arg(address));
            next();
        },
        [this, next] {
            m_context->info(QStringLiteral("service address: %1 (discovery found no working "
                                           "domain; using the default)")
                                .arg(Saver::helper().domainPerfixString()));
            next();
        });
}

void CliApplication::login(std::function<void()> next)
{
    CliContext &ctx = *m_context;
    KRSaver &saver = KRSaver::share();
    // --user NAME, else the account of the last login or registration on this data directory.
    const QString storedName = saver.getFileStringWithKeyWord(QStringLiteral("username"));
    const QString username = ctx.user.isEmpty() ? storedName : ctx.user;
    if (username.isEmpty()) {
        ctx.usageError(QStringLiteral("no account to log in with: give --user NAME and the "
                                      "password on stdin (--password-stdin) or in "
                                      "ORVANEIP_PASSWORD"));
        return;
    }

    auto loginWith = [this, username, next = std::move(next)](const QString &password) {
        // A password login signs with the account name, not a WeChat name.
        KRSaver::share().setIsWeChatLogin(false);
        NetRequestCenter::share().login(username, password, [this, next](const AccountResult &r) {
            CliContext &c = *m_context;
            switch (r.outcome) {
            case AccountResult::Succeeded:
                next();
                break;
            case AccountResult::Invalid:
                c.usageError(r.message);
                break;
            case AccountResult::Overtop:
            case AccountResult::Refused:
                c.refuse(r.code, r.message);
                break;
            case AccountResult::Failed:
            case AccountResult::Unanswered:
                c.transportError(r.message.isEmpty()
                                     ? QStringLiteral("the login answer carries no result")
                                     : r.message);
                break;
            }
        });
    };

    if (const std::optional<QString> given = CliPassword::given(ctx)) {
        loginWith(*given);
        return;
    }
    if (username != storedName) {
        ctx.usageError(QStringLiteral("--user %1 needs the password on stdin (--password-stdin) "
                                      "or in ORVANEIP_PASSWORD")
                           .arg(username));
        return;
    }
    saver.getPassword([this, loginWith](const QString &password, const QString &error) {
        if (!error.isEmpty()) {
            m_context->usageError(
                QStringLiteral("the stored password cannot be read: %1").arg(error));
            return;
        }
        if (password.isEmpty()) {
            m_context->usageError(
                QStringLiteral("no stored password for this account: give it on "
                               "stdin (--password-stdin) or in ORVANEIP_PASSWORD"));
            return;
        }
        loginWith(password);
    });
}
