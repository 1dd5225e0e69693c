#include "app/cli/PingCommand.h"

#include "Ping/PingSession.h"
#include "app/cli/CliContext.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The exit codes of the system's ping.
constexpr int ExitReplied = 0;
constexpr int ExitNoReply = 1;
constexpr int ExitCannotPing = 2; // no ICMP socket, or no such host: nothing was sent

// The shortest pause between requests, as the system's ping allows an ordinary user.
constexpr double MinimumIntervalMilliseconds = 2;

// A positive whole number, or nothing.
std::optional<int> positive(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

// A time in seconds as the system's ping takes it ("1", "0.5"), or in milliseconds with a
// suffix ("500ms"); "2s" is also taken. Nothing for anything else or a negative time.
std::optional<double> milliseconds(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d*)?|\\.\\d+)(ms|s)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double value = m.captured(1).toDouble();
    const double ms = m.captured(2) == QLatin1String("ms") ? value : value * 1000.0;
    // A day is far beyond any use and keeps the timers' whole milliseconds in range.
    if (ms > 86400000.0)
        return std::nullopt;
    return ms;
}

QJsonObject itemObject(const PingEvent &item)
{
    QJsonObject o{{QStringLiteral("status"), item.status},
                  {QStringLiteral("line"), item.description()},
                  {QStringLiteral("address"), item.originalAddress}};
    if (!item.IPAddress.isEmpty())
        o.insert(QStringLiteral("ip"), item.IPAddress);
    switch (item.status) {
    case PingEvent::StatusDidStart:
        o.insert(QStringLiteral("bytes"), qint64(item.dateBytesLength));
        break;
    case PingEvent::StatusDidReceivePacket:
        o.insert(QStringLiteral("bytes"), qint64(item.dateBytesLength));
        o.insert(QStringLiteral("ttl"), item.timeToLive);
        o.insert(QStringLiteral("time_ms"), item.timeMilliseconds);
        Q_FALLTHROUGH();
    case PingEvent::StatusDidFailToSendPacket:
    case PingEvent::StatusDidReceiveUnexpectedPacket:
    case PingEvent::StatusDidTimeout:
        o.insert(QStringLiteral("icmp_seq"), item.ICMPSequence);
        break;
    default:
        break;
    }
    return o;
}

} // namespace

PingCommand::PingCommand() = default;

PingCommand::~PingCommand()
{
    m_session.reset();
    if (m_interruptFd < 0)
        return;
    m_interrupt.reset();
    ::close(m_interruptFd);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
}

void PingCommand::interruptEndsSession()
{
    // The signal is blocked and read from a descriptor on the main thread, so no handler
    // runs at an arbitrary point. Threads started later (the resolver's) inherit the block.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &mask, nullptr) != 0)
        return;
    m_interruptFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_interruptFd < 0) {
        pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
        return;
    }
    m_interrupt = std::make_unique<QSocketNotifier>(m_interruptFd, QSocketNotifier::Read);
    QObject::connect(m_interrupt.get(), &QSocketNotifier::activated, m_interrupt.get(), [this] {
        signalfd_siginfo info;
        while (::read(m_interruptFd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
        }
        if (m_session)
            m_session->cancel();
    });
}

void PingCommand::run(CliContext &ctx, const QStringList &args)
{
    QString host;
    int count = PingSession::DefaultMaximumPingTimes;
    double timeout = PingSession::DefaultTimeoutMilliseconds;
    double interval = PingSession::RepingIntervalMilliseconds;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("-c")) {
            const std::optional<int> value = positive(args.value(i + 1));
            if (!value) {
                ctx.usageError(QStringLiteral("ping: -c needs a positive whole number"));
                return;
            }
            ++i;
            count = *value;
        } else if (a == QLatin1String("-W")) {
            const std::optional<double> value = milliseconds(args.value(i + 1));
            if (!value || *value < 1) {
                ctx.usageError(QStringLiteral("ping: -W needs a time in seconds (1, 0.5) or "
                                              "milliseconds (500ms), at least 1 ms"));
                return;
            }
            ++i;
            timeout = *value;
        } else if (a == QLatin1String("-i")) {
            const std::optional<double> value = milliseconds(args.value(i + 1));
            if (!value || *value < MinimumIntervalMilliseconds) {
                ctx.usageError(QStringLiteral("ping: -i needs a time in seconds (1, 0.2) or "
                                              "milliseconds (200ms), at least 2 ms"));
                return;
            }
            ++i;
            interval = *value;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            ctx.usageError(QStringLiteral("ping: unknown option %1").arg(a));
            return;
        } else if (host.isEmpty()) {
            host = a;
        } else {
            ctx.usageError(QStringLiteral("ping: one host only (%1 and %2 given)").arg(host, a));
            return;
        }
    }
    if (host.isEmpty()) {
        ctx.usageError(QStringLiteral("ping: which host? usage: ping %1").arg(synopsis()));
        return;
    }

    m_session = std::make_unique<PingSession>(host);
    m_session->setMaximumPingTimes(count);
    m_session->setTimeoutMilliseconds(timeout);
    m_session->setRepingIntervalMilliseconds(qRound(interval));
    PingSession *session = m_session.get();
    m_session->setCallbackHandler(
        [&ctx, session](const PingEvent &item, const std::optional<QList<PingEvent>> &list) {
            if (item.status != PingEvent::StatusFinished) {
                ctx.print(item.description(), itemObject(item));
                if (item.status == PingEvent::StatusError)
                    ctx.note(QStringLiteral("orvaneip-cli ping: %1")
                                 .arg(session->lastError().description()));
                return;
            }
            const QList<PingEvent> items = list.value_or(QList<PingEvent>());
            const int transmitted = PingEvent::transmittedCount(items);
            const int received = PingEvent::receivedCount(items);
            const QString statistics = PingEvent::statistics(items);
            // Like ping: a blank line, then the summary.
            ctx.print(QLatin1Char('\n') + statistics.trimmed(),
                      {{QStringLiteral("status"), item.status},
                       {QStringLiteral("address"), item.originalAddress},
                       {QStringLiteral("transmitted"), transmitted},
                       {QStringLiteral("received"), received},
                       {QStringLiteral("loss"),
                        double(transmitted - received) / double(qMax(transmitted, 1)) * 100.0}});
            if (received > 0)
                ctx.finish(ExitReplied);
            else if (session->lastError().step() == PingError::Socket ||
                     session->lastError().step() == PingError::Resolution)
                ctx.finish(ExitCannotPing);
            else
                ctx.finish(ExitNoReply);
        });
    interruptEndsSession();
    m_session->startPing();
}
