/*
 * Carries one connect or rotation from its arguments to the command's exit. parse() checks the
 * options; start() reads a pool, looks up a line or goes straight on, and these paths meet in
 * begin(), which connects the signals before the first status is read. From then on events drive
 * the run: firstStep() asks for a tunnel, statusChanged() follows it, addressKnown() reports an
 * address and released() its end. The run closes through end() and finishNow() or directly through
 * the context. m_holding, m_ending and the context's finished() decide which late signals still
 * count.
 */
#include "app/cli/ConnectSession.h"

#include "Client/ConnectionIntent.h"
#include "Client/LineClient.h"
#include "Platform/ServiceSettings.h"
#include "Storage/Settings.h"
#include "VPN/VpnManager.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliServiceCall.h"
#include "app/cli/CliTunnelRecord.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/KeptRecordFormat.h"
#include "app/cli/LeakProtectionCommand.h"

#include <QJsonObject>

namespace {

// How long a tunnel may take to go down at the end.
constexpr int TeardownMs = 15000;

// The longest --wait (an hour), --cycle (a day) and --count taken.
constexpr qint64 MaximumWaitSeconds = 3600;
// In milliseconds a day is 86,400,000, which fits the int that m_hold is started with; a limit
// above 2,147,483 seconds would not.
constexpr qint64 MaximumCycleSeconds = 86400;
constexpr qint64 MaximumCount = 1000000;

// The words of the repeat rule's verdicts in the output.
QString verdictName(AddressRepeatRule::Verdict verdict)
{
    // Each verdict is listed and there is no default, so a compiler can warn when a new one is
    // added without its word.
    switch (verdict) {
    case AddressRepeatRule::Verdict::SameAsLast:
        return QStringLiteral("same_as_last");
    case AddressRepeatRule::Verdict::WithinLast:
        return QStringLiteral("within_last");
    case AddressRepeatRule::Verdict::WithinMinutes:
        return QStringLiteral("within_minutes");
    case AddressRepeatRule::Verdict::Fresh:
    case AddressRepeatRule::Verdict::Unknown:
        break;
    }
    return QStringLiteral("fresh");
}

QString verdictText(AddressRepeatRule::Verdict verdict, const AddressRepeatRule &rule)
{
    switch (verdict) {
    case AddressRepeatRule::Verdict::SameAsLast:
        return QStringLiteral("the address held just before");
    case AddressRepeatRule::Verdict::WithinLast:
        return QStringLiteral("one of the last %1 addresses").arg(rule.lastAddresses());
    case AddressRepeatRule::Verdict::WithinMinutes:
        return QStringLiteral("held within the last %1 minutes").arg(rule.minutes());
    case AddressRepeatRule::Verdict::Fresh:
    case AddressRepeatRule::Verdict::Unknown:
        break;
    }
    return QString();
}

VpnBackend::Status currentStatus()
{
    return VpnManager::sharedManager().connection().status();
}

} // namespace

ConnectSession::ConnectSession(CliContext &ctx, Options options, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_options(std::move(options))
{
    m_wait.setSingleShot(true);
    // m_wait bounds the time a tunnel may take to come up. The backend's last problem, if there
    // was one, is added to the text, since the bare timeout would not say why.
    connect(&m_wait, &QTimer::timeout, this, [this] {
        end(CliContext::Transport,
            m_lastProblem.isEmpty() ? QStringLiteral("the tunnel did not come up within %1 s")
                                          .arg(m_options.waitSeconds)
                                    : QStringLiteral("the tunnel did not come up within %1 s: %2")
                                          .arg(m_options.waitSeconds)
                                          .arg(m_lastProblem));
    });
    m_hold.setSingleShot(true);
    // A coarse Qt timer may be off by 5 percent, which would be 30 s on a cycle of 600 s; the held
    // time is part of the output, so the precise kind is used.
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &ConnectSession::rotationDone);
}

ConnectSession::~ConnectSession() = default;

// The number is used as an index, so the names must stay in the order of the VpnBackend::Status
// values. Anything outside 0 to 5 gives "?".
QString ConnectSession::statusName(int status)
{
    static const char *const names[] = {"invalid",   "disconnected", "connecting",
                                        "connected", "reasserting",  "disconnecting"};
    return status >= 0 && status <= 5 ? QString::fromLatin1(names[status]) : QStringLiteral("?");
}

// Serves both commands: rotate admits the cycle, pool and repeat options and shuts out --fixed.
// The line has three states: no value when neither --line nor --random was given, an empty string
// for --random, and an address for --line. When this returns false, error holds the text and
// options may be partly filled, so the caller must not use them.
bool ConnectSession::parse(const QStringList &args, bool rotate, Options *options, QString *error)
{
    bool haveCycle = false;
    bool haveLine = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Reads the word after the option and moves i past it only when it is valid. At the end of
        // the arguments args.value() returns an empty string, which wholeNumber() turns down, so a
        // missing number needs no test of its own.
        auto number = [&](qint64 minimum, qint64 maximum, int *out) {
            const std::optional<qint64> v =
                CommandOptions::wholeNumber(a, args.value(i + 1), minimum, maximum, error);
            if (!v)
                return false;
            ++i;
            *out = int(*v);
            return true;
        };
        if (a == QLatin1String("--line")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                *error = QStringLiteral("--line needs a line's address (ip_num, see 'lines')");
                return false;
            }
            // The same line twice is accepted. A different one is an error, and an empty stored
            // line shows that --random came first, which selects the other text.
            if (haveLine && options->line != args.at(i + 1)) {
                *error = options->line->isEmpty()
                             ? QStringLiteral("--line and --random cannot be combined")
                             : QStringLiteral("--line given twice ('%1' and '%2'); give one line")
                                   .arg(*options->line, args.at(i + 1));
                return false;
            }
            options->line = args.at(++i);
            haveLine = true;
        } else if (a == QLatin1String("--random")) {
            if (haveLine && !options->line->isEmpty()) {
                *error = QStringLiteral("--line and --random cannot be combined");
                return false;
            }
            // An empty string that is set, as opposed to no value, marks a random line as the
            // user's explicit choice.
            options->line = QString();
            haveLine = true;
        } else if (!rotate && a == QLatin1String("--fixed")) {
            options->fixed = true;
        } else if (a == QLatin1String("--wait")) {
            if (!number(1, MaximumWaitSeconds, &options->waitSeconds))
                return false;
        } else if (rotate && a == QLatin1String("--cycle")) {
            int seconds = 0;
            if (!number(ConnectionCycle::MinimumCycleSeconds, MaximumCycleSeconds, &seconds))
                return false;
            options->cycleSeconds = seconds;
            haveCycle = true;
        } else if (rotate && a == QLatin1String("--count")) {
            if (!number(1, MaximumCount, &options->count))
                return false;
        } else if (rotate && a == QLatin1String("--disconnect-after")) {
            options->disconnectAfter = true;
        } else if (rotate && a == QLatin1String("--pool")) {
            QString why;
            // Parsed before the test for a missing word, which is harmless because args.value()
            // then gives an empty string; the test below picks the text that lists the pools.
            const auto choice = RotationPoolChoice::fromText(args.value(i + 1), &why);
            if (i + 1 >= args.size() || !choice) {
                *error = i + 1 >= args.size() ? QStringLiteral("--pool needs a pool: any, "
                                                               "province:P, city:C, favourites, "
                                                               "lines:A,B,… or fastest:C")
                                              : QStringLiteral("--pool: %1").arg(why);
                return false;
            }
            options->pool = choice;
            ++i;
        } else if (rotate && a == QLatin1String("--avoid-last")) {
            if (!number(1, Settings::maximum(Settings::RotationAvoidLast), &options->avoidLast))
                return false;
        } else if (rotate && a == QLatin1String("--avoid-minutes")) {
            if (!number(0, Settings::maximum(Settings::RotationAvoidMinutes),
                        &options->avoidMinutes))
                return false;
        } else if (rotate && a == QLatin1String("--jitter")) {
            if (!number(0, Settings::maximum(Settings::RotationJitterSeconds),
                        &options->jitterSeconds))
                return false;
        } else if (a.startsWith(QLatin1Char('-'))) {
            *error = QStringLiteral("unknown option '%1'").arg(a);
            return false;
        } else {
            *error = QStringLiteral("unexpected argument '%1'").arg(a);
            return false;
        }
    }
    // Combinations are checked after the loop because the options may come in any order.
    if (options->fixed && haveLine) {
        *error = options->line->isEmpty()
                     ? QStringLiteral("--fixed and --random cannot be combined")
                     : QStringLiteral("--fixed and --line cannot be combined");
        return false;
    }
    options->lineGiven = haveLine;
    if (rotate && !haveCycle) {
        *error = QStringLiteral("rotate needs --cycle SECONDS");
        return false;
    }
    if (options->pool && haveLine) {
        *error = options->line->isEmpty() ? QStringLiteral("--pool and --random cannot be combined")
                                          : QStringLiteral("--pool and --line cannot be combined "
                                                           "(--pool lines:%1 rotates on it)")
                                                .arg(*options->line);
        return false;
    }
    // With --cycle 60 the jitter may be at most 59, so that it stays shorter than the cycle it is
    // applied to.
    if (options->jitterSeconds > 0 && options->cycleSeconds &&
        options->jitterSeconds >= *options->cycleSeconds) {
        *error = QStringLiteral("--jitter is at most %1 (shorter than --cycle), not %2")
                     .arg(*options->cycleSeconds - 1)
                     .arg(options->jitterSeconds);
        return false;
    }
    // Like the one-click button, a rotation without a line takes a random line each cycle,
    // and never the address it held just before.
    if (rotate && !haveLine && !options->pool)
        options->pool = RotationPoolChoice::any();
    return true;
}

void ConnectSession::start()
{
    VpnManager &manager = VpnManager::sharedManager();
    // Without a backend no tunnel can be made, so the command ends before anything is asked of the
    // service.
    if (!manager.backend()) {
        m_ctx.settingsError(manager.backendError());
        return;
    }
    // begin() is reached once on each path: directly, or from the callback of the lookup when that
    // succeeded. A fixed server needs neither lookup.
    if (m_options.pool)
        preparePool();
    else if (m_options.line && !m_options.line->isEmpty() && !m_options.fixed)
        checkLine(*m_options.line);
    else
        begin();
}

void ConnectSession::preparePool()
{
    m_policy = std::make_unique<RotationPolicy>(&m_history, &m_favourites);
    // Pool, repeat rule and jitter are all set before prepare() reads the pool.
    m_policy->setPool(*m_options.pool);
    m_policy->setRepeatRule(AddressRepeatRule(m_options.avoidLast, m_options.avoidMinutes));
    m_policy->setJitter(CycleJitter(m_options.jitterSeconds));
    KeptRecordFormat::noteSetAside(m_ctx, m_favourites, QStringLiteral("favourites"));
    connect(&m_policy->pool(), &RotationPool::delaysUnavailable, this, [this](const QString &why) {
        m_ctx.note(QStringLiteral("the delays cannot be measured here (%1); the lines keep the "
                                  "service's order")
                       .arg(why));
    });
    m_ctx.progress(QStringLiteral("reading the pool %1…").arg(m_options.pool->toText()));
    m_policy->prepare([this](const std::optional<RotationPool::Failure> &failure) {
        // The command may have ended while the pool was being read; then no tunnel may be started.
        if (m_ctx.finished())
            return;
        if (!failure) {
            // The cycle must have its policy before begin() starts it and firstStep() asks for a
            // line from the pool.
            followPolicy();
            begin();
            return;
        }
        using F = RotationPool::Failure;
        // An empty pool and a refusal end the command as refused, so that a script can tell them
        // from an exchange that failed. An empty pool has its own reason in the output, and a
        // refusal without a code is reported as "line".
        switch (failure->kind) {
        case F::Empty:
            m_ctx.fail(CliContext::Failure::Refused,
                       QStringLiteral("the pool %1 has no line: %2")
                           .arg(m_options.pool->toText(), failure->message),
                       QStringLiteral("empty_pool"));
            return;
        case F::Refused:
            m_ctx.fail(CliContext::Failure::Refused, failure->message,
                       failure->code.isEmpty() ? QJsonValue(QStringLiteral("line"))
                                               : QJsonValue(failure->code));
            return;
        case F::Transport:
            m_ctx.transportError(failure->message);
            return;
        case F::Decoding:
            m_ctx.decodingError(failure->message);
            return;
        }
    });
}

void ConnectSession::followPolicy()
{
    // The cycle gets a plain pointer; m_policy keeps the ownership.
    m_cycle.setRotationPolicy(m_policy.get());
    connect(m_policy.get(), &RotationPolicy::addressRefused, this,
            [this](const QString &ip, AddressRepeatRule::Verdict verdict, int tries) {
                // Remembered so that addressKnown() can pass over the same address when the cycle
                // reports it, and does not count it as held.
                m_refusedIp = ip;
                // m_connections counts the addresses accepted so far, so the one being tried
                // belongs to the next number: after two held addresses a refusal is printed as
                // cycle 3. Several refusals in a row share that number.
                const int cycle = m_connections + 1;
                m_ctx.print(QStringLiteral("cycle %1: %2 is %3; trying the next line of the pool")
                                .arg(cycle)
                                .arg(ip, verdictText(verdict, m_policy->repeatRule())),
                            {{QStringLiteral("event"), QStringLiteral("refused")},
                             {QStringLiteral("cycle"), cycle},
                             {QStringLiteral("ip"), ip},
                             {QStringLiteral("reason"), verdictName(verdict)},
                             {QStringLiteral("tries"), tries}});
            });
    // Here the address is kept although the rule would not allow it, so m_refusedIp is not set as
    // it is for a refusal.
    connect(m_policy.get(), &RotationPolicy::poolExhausted, this,
            [this](const QString &ip, int tries) {
                const int cycle = m_connections + 1;
                m_ctx.print(QStringLiteral("cycle %1: the pool is exhausted: none of the %2 lines "
                                           "tried brought an address the rule allows; %3 is kept")
                                .arg(cycle)
                                .arg(tries)
                                .arg(ip),
                            {{QStringLiteral("event"), QStringLiteral("exhausted")},
                             {QStringLiteral("cycle"), cycle},
                             {QStringLiteral("ip"), ip},
                             {QStringLiteral("tries"), tries}});
            });
    connect(&m_cycle, &ConnectionCycle::poolFailed, this, [this](const QString &why) {
        end(CliContext::Transport, QStringLiteral("no line from the pool: %1").arg(why));
    });
    // Only stored here; addressKnown() puts it into the record that status reads.
    connect(&m_cycle, &ConnectionCycle::nextChangeScheduled, this,
            [this](const QDateTime &at) { m_nextChangeAt = at; });
}

void ConnectSession::checkLine(const QString &ipNum)
{
    m_ctx.progress(QStringLiteral("looking up line %1…").arg(ipNum));
    CliContext *context = &m_ctx;
    LineClient::shared().search(
        ipNum,
        {[this, ipNum](const LineListReply &answer) {
             // An answer without data or without a list is treated as an empty list and so ends in
             // the "lists no line" refusal below.
             const auto lines = answer.ret_data && answer.ret_data->list ? *answer.ret_data->list
                                                                         : QList<ServiceLine>();
             for (const ServiceLine &line : lines) {
                 // A search may return more than the line asked for, so only an exact match
                 // counts; a longer address that merely contains this one is passed over.
                 if (line.ip_num == ipNum) {
                     // The line found is handed to the cycle before begin() starts it.
                     m_cycle.rememberLine(line);
                     m_ctx.info(QStringLiteral("line %1: %2")
                                    .arg(ipNum, line.name.value_or(QStringLiteral("no name"))));
                     begin();
                     return;
                 }
             }
             m_ctx.fail(CliContext::Failure::Refused,
                        QStringLiteral("the service lists no line with the address %1 (see "
                                       "'orvaneip-cli lines')")
                            .arg(ipNum));
         },
         [context](const QString &code, const QString &msg) { context->refuse(code, msg); },
         [context](const RequestError &error) { CliServiceCall::fail(*context, error); },
         [context](const LineListReply &) {
             context->decodingError(QStringLiteral("the line search answer carries no result"));
         }});
}

// Sets the overrides, connects the handlers, starts the cycle and then reads the status, in that
// order. It must run once per session, because a second run would connect each handler again and
// print each event twice. An option that was not given is passed on as an override without a
// value.
void ConnectSession::begin()
{
    VpnManager &manager = VpnManager::sharedManager();
    m_cycle.setLineOverride(m_options.line);
    m_cycle.setCycleOverride(m_options.cycleSeconds);

    // These two handlers only keep the text. It is used later, when the wait runs out, the connect
    // fails or the tunnel drops, and a login refusal also changes how the command ends.
    connect(&manager, &VpnManager::problem, this,
            [this](const QString &message) { m_lastProblem = message; });
    connect(&manager, &VpnManager::loginRefused, this,
            [this](const QString &message) { m_loginRefused = message; });
    // The connect or change ended without its tunnel; leak protection has let go of what it
    // put up by now, so the command may end.
    connect(
        &m_cycle, &ConnectionCycle::tunnelNotUp, this, [this](const QString &why, bool negotiated) {
            if (!negotiated) {
                // The backend would not even start the negotiation.
                end(CliContext::Transport, why.isEmpty() ? m_lastProblem : why);
                return;
            }
            // A server that refused the login is a refusal (another try will not do); one
            // that did not answer is a tunnel that did not come up (a script may retry).
            m_wait.stop();
            // The backend's words say what failed, and what to do, on their own.
            const QString problem = why.isEmpty() ? m_lastProblem : why;
            // The most telling text wins: a refused login first, then the signal's own words or
            // the last problem reported, and the general sentence only when all of these are
            // empty.
            const QString text = !m_loginRefused.isEmpty() ? m_loginRefused
                                 : problem.isEmpty()
                                     ? QStringLiteral("the tunnel did not come up (the VPN "
                                                      "server did not answer)")
                                     : problem;
            CliTunnelRecord::markDown(CliTunnelRecord::Reason::Failed, text);
            if (m_ending || currentStatus() == VpnBackend::Connected) {
                // A change that did not happen: the tunnel in use stays up.
                end(CliContext::Transport, text);
                return;
            }
            // The tunnel is not connected at this point, so the context can end the command at
            // once, without the teardown that end() waits for.
            if (!m_loginRefused.isEmpty())
                m_ctx.fail(CliContext::Failure::Refused, m_loginRefused, QStringLiteral("login"));
            else
                m_ctx.fail(CliContext::Failure::Tunnel, text, QStringLiteral("not_up"));
        });
    // A change made before the old tunnel went: the address held until now is let go.
    connect(&m_cycle, &ConnectionCycle::tunnelSwitched, this, [this] {
        // released() reads m_connectedFor for the time the old address was held, so it must run
        // before the clock is restarted for the new tunnel.
        if (m_holding)
            released();
        m_connectedFor.start();
        m_wait.stop();
    });
    connect(&m_cycle, &ConnectionCycle::publicAddressChanged, this, &ConnectSession::addressKnown);
    connect(&m_cycle, &ConnectionCycle::publicAddressFailed, this,
            [this](const QString &description) {
                // A failed lookup still goes through addressKnown(), with empty strings, so that
                // the tunnel is counted as a cycle and connect comes to its end.
                m_ctx.note(QStringLiteral("the public address is unknown: %1").arg(description));
                addressKnown(QString(), QString(), QString());
            });
    connect(&m_cycle, &ConnectionCycle::connectRequested, this, [this](const QString &address) {
        m_ctx.progress(address.isEmpty() ? QStringLiteral("asking the service for a random line…")
                                         : QStringLiteral("connecting to %1…").arg(address));
        // Each request starts the wait anew, so every tunnel of a rotation gets the full --wait
        // and not a share of it.
        armWait();
    });
    connect(&m_cycle, &ConnectionCycle::randomLineFailed, this, [this](const QString &why) {
        end(CliContext::Transport, QStringLiteral("no random line: %1").arg(why));
    });
    // Failed exchanges go through end(), which also takes down a tunnel that is up. The handlers
    // for missing rights and an expired session below end the command through the context
    // directly.
    connect(&m_cycle, &ConnectionCycle::accountCheckFailed, this, [this](const QString &why) {
        end(CliContext::Transport, QStringLiteral("the account check failed: %1").arg(why));
    });
    connect(&m_cycle, &ConnectionCycle::notVip, this, [this] {
        m_ctx.fail(CliContext::Failure::Refused,
                   QStringLiteral("the account may not connect (no super VIP rights)"),
                   QStringLiteral("not_vip"));
    });
    connect(&m_cycle, &ConnectionCycle::sessionExpired, this, [this] {
        // The code "timeout" means here that the login has expired; it has nothing to do with the
        // --timeout deadline.
        m_ctx.refuse(QStringLiteral("timeout"), QStringLiteral("登录已过期，请重新登录"));
    });
    connect(&m_cycle, &ConnectionCycle::connectFailed, this, [this](const QString &msg) {
        // Without a message there is no refusal to pass on, so the check itself counts as failed;
        // with one, the text is given to the user as it came.
        if (msg.isEmpty())
            end(CliContext::Transport, QStringLiteral("the account check failed"));
        else
            m_ctx.refuse(QString(), msg);
    });
    connect(&m_cycle, &ConnectionCycle::leakProtectionFailed, this,
            [this](LeakProtection::Failure failure, const QString &detail) {
                const QString why = LeakProtectionCommand::failureMessage(failure, detail);
                // Out of reach or refused: the machine's set-up; the helper failing: its own.
                if (failure == LeakProtection::Failure::Unavailable ||
                    failure == LeakProtection::Failure::NotAuthorized)
                    m_ctx.fail(CliContext::Failure::Settings, why,
                               QStringLiteral("leak_protection"));
                else
                    end(CliContext::Transport, why);
            });
    connect(&m_cycle, &ConnectionCycle::trafficBlockedChanged, this, [this](bool blocked) {
        m_ctx.info(blocked
                       ? QStringLiteral("leak protection: traffic outside the tunnel is blocked")
                       : QStringLiteral("leak protection: traffic is no longer blocked"));
    });

    KeptRecordFormat::noteSetAside(m_ctx, m_history, QStringLiteral("address history"));
    KeptRecordFormat::noteSetAside(m_ctx, m_recent, QStringLiteral("recent lines"));
    // History that cannot be written costs a note and does not end the run.
    connect(&m_log, &AddressLog::writeFailed, this, [this](const QString &error) {
        m_ctx.note(QStringLiteral("the address history was not kept: %1").arg(error));
    });

    // Started after the handlers above are connected, so that nothing it emits is missed.
    m_cycle.start();
    // Observed after the cycle, so its reading of the status is known here.
    connect(&manager, &VpnManager::statusChanged, this, [this] { statusChanged(); });
    // A new process learns first whether a tunnel is up already, and where it leads.
    manager.refreshStatus([this] {
        // The profile is loaded before the first step because firstStep() compares its server
        // address with the line asked for. The command may have ended during either wait, hence
        // the test inside.
        VpnManager::sharedManager().loadFromPreferences([this](const QString &) {
            if (!m_ctx.finished())
                firstStep();
        });
    });
}

// Chooses the opening move from the status and the options. A tunnel that is down is brought up:
// to the fixed server, from the pool, or through the cycle's own choice of line. With a tunnel up,
// a rotation changes it at once, the server already in use is only asked for its address, and
// another line makes the tunnel move.
void ConnectSession::firstStep()
{
    const auto status = currentStatus();
    // Set before the cycle is asked for anything, because addressKnown() ignores every address
    // that arrives earlier, and the answer to setGetIP() must not be lost.
    m_stepTaken = true;
    m_ctx.info(QStringLiteral("status: %1").arg(statusName(status)));
    // Armed for a tunnel that is already up as well, so that the command does not wait without end
    // for an address.
    armWait();
    if (status != VpnBackend::Connected && m_options.fixed) {
        m_ctx.progress(QStringLiteral("connecting to the fixed server %1…")
                           .arg(ServiceSettings::current().fixedServerAddress));
        m_cycle.connect();
        return;
    }
    if (status != VpnBackend::Connected) {
        if (m_policy)
            m_cycle.connectFromPool();
        else
            m_cycle.connectIP();
        return;
    }
    if (m_options.cycleSeconds) {
        // Already up: the rotation starts with a new address.
        m_cycle.reConnect();
        return;
    }
    const auto &profile = VpnManager::sharedManager().protocolConfiguration();
    const QString server = profile ? profile->serverAddress : QString();
    if (m_options.fixed) {
        if (server == ServiceSettings::current().fixedServerAddress) {
            m_cycle.setGetIP();
            return;
        }
        // Stopped because the command ends here and no tunnel is being waited for.
        m_wait.stop();
        m_ctx.usageError(QStringLiteral("connected to %1: 'disconnect' first to use the fixed "
                                        "server")
                             .arg(server));
        return;
    }
    // A line asked for while connected: the tunnel moves to it, as 'nmcli con up' does. Without
    // a choice (or the line in use) the tunnel stays as it is.
    if (!m_options.lineGiven || (m_options.line && *m_options.line == server)) {
        m_ctx.note(QStringLiteral("already connected to %1").arg(server));
        m_cycle.setGetIP();
        return;
    }
    // A random target is written as null in the JSON event, since its address is not known yet.
    const QJsonValue to = m_options.line->isEmpty() ? QJsonValue() : QJsonValue(*m_options.line);
    if (!m_ctx.json)
        m_ctx.note(QStringLiteral("switching from %1 to %2")
                       .arg(server, m_options.line->isEmpty() ? QStringLiteral("a random line")
                                                              : *m_options.line));
    else
        m_ctx.event({{QStringLiteral("event"), QStringLiteral("switching")},
                     {QStringLiteral("from"), server},
                     {QStringLiteral("to"), to}});
    m_cycle.reConnect();
}

void ConnectSession::armWait()
{
    // Starting a timer that is already running begins its time again. The option is in seconds and
    // the longest, 3600, makes 3,600,000 ms.
    m_wait.start(m_options.waitSeconds * 1000);
}

// Runs for each change of status, and the order of its blocks matters: the output and the clocks
// come first, then the release of a held address, then the end of a teardown, and last the test
// for a tunnel lost unasked. That test relies on what the release has just worked out.
void ConnectSession::statusChanged()
{
    if (m_ctx.finished())
        return;
    const auto status = currentStatus();
    // A state on the way is progress for a person; a script reads it from --json.
    m_ctx.event({{QStringLiteral("event"), QStringLiteral("status")},
                 {QStringLiteral("status"), statusName(status)},
                 {QStringLiteral("code"), int(status)},
                 {QStringLiteral("ip"), QString()}});
    m_ctx.progress(QStringLiteral("status: %1").arg(statusName(status)));
    if (status == VpnBackend::Connecting)
        m_ctx.progress(QStringLiteral("the tunnel is coming up…"));
    if (status == VpnBackend::Connected) {
        m_wait.stop();
        // The held time counts from the moment the tunnel is up, not from when its address becomes
        // known.
        m_connectedFor.start();
        // Up again: what was kept of an earlier tunnel (why it went down) no longer holds.
        const auto &profile = VpnManager::sharedManager().protocolConfiguration();
        const QString server = profile ? profile->serverAddress : QString();
        CliTunnelRecord::markUp(server, m_options.fixed ? QString() : server);
    }
    // Read before released() clears m_holding, because the test for a lost tunnel further down
    // needs the value from before this change.
    const bool wasHolding = m_holding;
    if ((status == VpnBackend::Disconnecting || status == VpnBackend::Disconnected) && m_holding) {
        // The address is left: status must not give it for the next tunnel to the same line.
        CliTunnelRecord::forgetAddress();
        released();
    }
    // While end() waits for the teardown, the only news of interest is that the tunnel is down;
    // the return keeps this from being reported as a drop.
    if (m_ending) {
        if (status == VpnBackend::Disconnected || status == VpnBackend::Invalid)
            finishNow();
        return;
    }
    // isReconnect() tells a change of line made by the cycle itself from a tunnel that went down
    // unasked, and wasHolding says that an address was held until this very change.
    if (status == VpnBackend::Disconnected && wasHolding && !m_cycle.isReconnect()) {
        // Nobody here took the tunnel down: another program did (its disconnect says the
        // user no longer wants it up), or it dropped. Either way this run has nothing to hold.
        m_wait.stop();
        m_hold.stop();
        m_cycle.stopCycle();
        // The stored intent separates the two cases: when a connection is no longer wanted,
        // someone disconnected it; when it still is, the tunnel dropped. The output carries
        // "stopped" or "dropped" accordingly.
        const bool stopped = !ConnectionIntent::wanted();
        // m_heldSeconds was set by released() above, in this same call, so the text gives the time
        // of the address just lost, for example "after 12.3 s".
        const QString why =
            stopped ? QStringLiteral("the tunnel was taken down by another program (a "
                                     "disconnect, or the desktop client) after %1 s")
                          .arg(QString::number(m_heldSeconds, 'f', 1))
                    : QStringLiteral("the tunnel went down by itself after %1 s%2")
                          .arg(QString::number(m_heldSeconds, 'f', 1),
                               m_lastProblem.isEmpty() ? QString()
                                                       : QStringLiteral(": ") + m_lastProblem);
        if (!stopped)
            CliTunnelRecord::markDown(CliTunnelRecord::Reason::Dropped, why);
        m_ctx.fail(CliContext::Failure::Tunnel,
                   m_options.cycleSeconds ? why + QStringLiteral("; the rotation ends") : why,
                   stopped ? QStringLiteral("stopped") : QStringLiteral("dropped"));
        return;
    }
    if (status == VpnBackend::Disconnecting && m_options.cycleSeconds)
        armWait(); // the next cycle's tunnel must come up in time as well
}

// Accepts an address as the one now held, records and prints it, and decides how the run goes on:
// connect ends here, a rotation waits for its next change, and its last cycle starts the hold
// timer. m_holding lets this happen once per address, until released() clears it.
void ConnectSession::addressKnown(const QString &ip, const QString &province, const QString &city)
{
    // An address seen before this run took its first step (the lookup of a tunnel found up),
    // or while a change of line is under way, is the one being left (a rotation started from a
    // tunnel that was up already).
    if (m_ctx.finished() || m_ending || m_holding || m_cycle.isReconnect() || !m_stepTaken)
        return;
    if (!m_refusedIp.isEmpty() && ip == m_refusedIp) {
        // Refused by the rule and changed at once: no address of the rotation.
        m_refusedIp.clear();
        return;
    }
    ++m_connections;
    m_holding = true;
    m_heldIp = ip;
    const QString place = (province + QLatin1Char(' ') + city).trimmed();
    const auto &profile = VpnManager::sharedManager().protocolConfiguration();
    CliTunnelRecord record;
    record.server = profile ? profile->serverAddress : QString();
    record.line = m_options.fixed ? QString() : record.server;
    record.ip = ip;
    record.province = province;
    record.city = city;
    record.since = QDateTime::currentDateTime();
    // The last cycle has no next change. With --count 3 the first two records carry the time and
    // the third an invalid one.
    record.nextChange = m_connections < m_options.count ? m_nextChangeAt : QDateTime();
    QString unkept;
    // A record that cannot be kept only makes status poorer, so the run goes on with a note.
    if (!record.write(&unkept))
        m_ctx.note(QStringLiteral("what this run saw of the tunnel cannot be kept for status: %1")
                       .arg(unkept));
    QJsonObject line{
        {QStringLiteral("event"), QStringLiteral("address")},
        {QStringLiteral("status"), QStringLiteral("connected")},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("province"), province},
        {QStringLiteral("city"), city},
        {QStringLiteral("server"), record.server},
        {QStringLiteral("line"), m_options.fixed ? QJsonValue() : QJsonValue(record.line)}};
    QString text = ip.isEmpty()
                       ? QStringLiteral("connected, public address unknown")
                       : QStringLiteral("connected: %1 (%2)")
                             .arg(ip, place.isEmpty() ? QStringLiteral("place unknown") : place);
    if (m_options.cycleSeconds) {
        line.insert(QStringLiteral("cycle"), m_connections);
        text = QStringLiteral("cycle %1: ").arg(m_connections) + text;
    }
    m_ctx.print(text, line);
    // Without a cycle this is connect, whose work is done. An unknown address still ends it with
    // the Transport code, so that a script does not take the missing address for a success.
    if (!m_options.cycleSeconds) {
        // connect leaves the tunnel up, as quitting the application does.
        m_ctx.finish(ip.isEmpty() ? CliContext::Transport : CliContext::Success);
        return;
    }
    if (m_connections >= m_options.count) {
        // The last address is held for its whole cycle too; the cycle's own reconnect must
        // not start another one.
        m_cycle.stopCycle();
        // Takes off the time already spent since the tunnel came up: with a cycle of 60 s and an
        // address known after 4 s, 56,000 ms remain. When the lookup took longer than the cycle,
        // the result is negative and qMax() makes it 0, so the rotation ends at once.
        const qint64 left = qint64(*m_options.cycleSeconds) * 1000 - m_connectedFor.elapsed();
        m_hold.start(int(qMax<qint64>(0, left)));
    }
}

void ConnectSession::released()
{
    // Lets addressKnown() accept the next address.
    m_holding = false;
    const double held = double(m_connectedFor.elapsed()) / 1000.0;
    // Kept for statusChanged(), which names the time in its text about a lost tunnel.
    m_heldSeconds = held;
    const QString seconds = QString::number(held, 'f', 1);
    m_ctx.print(
        QStringLiteral("cycle %1: held %2 for %3 s")
            .arg(m_connections)
            .arg(m_heldIp.isEmpty() ? QStringLiteral("an unknown address") : m_heldIp, seconds),
        {{QStringLiteral("event"), QStringLiteral("released")},
         {QStringLiteral("status"), QStringLiteral("released")},
         {QStringLiteral("cycle"), m_connections},
         {QStringLiteral("ip"), m_heldIp},
         {QStringLiteral("held_seconds"), held}});
}

void ConnectSession::rotationDone()
{
    if (m_ctx.finished() || m_ending)
        return;
    m_wait.stop();
    // When the tunnel stays up, no status change will come to report the release, so it is printed
    // here. Otherwise end() takes the tunnel down, and statusChanged() prints the release when it
    // sees that happen.
    if (!m_options.disconnectAfter) {
        released();
        m_ctx.finish(CliContext::Success);
        return;
    }
    end(CliContext::Success);
}

// The first call decides the exit code and the message; later ones return at once. Both timers and
// the cycle are stopped first, so that no new connect starts while the tunnel is going down.
void ConnectSession::end(int exitCode, const QString &message)
{
    if (m_ctx.finished() || m_ending)
        return;
    m_wait.stop();
    m_hold.stop();
    m_cycle.stopCycle();
    // Stored because finishNow() may run much later, from a status change or the teardown timer.
    m_exitCode = exitCode;
    m_endMessage = message;
    const auto status = currentStatus();
    // With no tunnel up there is nothing to wait for, and the kept record is left as it is.
    if (status == VpnBackend::Disconnected || status == VpnBackend::Invalid) {
        finishNow();
        return;
    }
    // Bring the tunnel down and finish once it is, or after the teardown's time.
    m_ending = true;
    // An exit with Success comes from --disconnect-after and is recorded as the user's wish; any
    // other code is recorded as a failure with its message.
    CliTunnelRecord::markDown(exitCode == CliContext::Success ? CliTunnelRecord::Reason::User
                                                              : CliTunnelRecord::Reason::Failed,
                              exitCode == CliContext::Success
                                  ? QStringLiteral("the rotation ended (--disconnect-after)")
                                  : message);
    // m_ending is set before this call, so that a status change it causes leads to finishNow() and
    // is not taken for a drop.
    m_cycle.disconnectTunnel(); // the user's disconnect: leak protection lets go too
    QTimer::singleShot(TeardownMs, this, &ConnectSession::finishNow);
}

void ConnectSession::finishNow()
{
    // The message decides, not the code: a rotation that ended as asked has none and finishes with
    // its stored code, while any text makes the end a failure, reported as "not_up" unless the
    // code says it was refused.
    if (m_endMessage.isEmpty())
        m_ctx.finish(m_exitCode);
    else
        m_ctx.fail(m_exitCode == CliContext::Refused ? CliContext::Failure::Refused
                                                     : CliContext::Failure::Tunnel,
                   m_endMessage,
                   m_exitCode == CliContext::Refused ? QJsonValue()
                                                     : QJsonValue(QStringLiteral("not_up")));
}
