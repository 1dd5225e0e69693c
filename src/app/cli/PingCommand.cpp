/*
 * Runs a ping session from the command line and reports it as text with matching JSON objects. The
 * arguments become a count, a timeout and an interval for a PingSession, which calls back with one
 * event at a time. Events are printed as they come, until the finishing one brings the list from
 * which the totals and round trips are computed. SIGINT is read through a descriptor and cancels
 * the session. The callback and the signal hook are both in place before the session starts.
 */
#include "app/cli/PingCommand.h"

#include "Ping/PingSession.h"
#include "app/cli/CliContext.h"
#include "app/cli/CommandOptions.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The exit codes of the system's ping.
constexpr int ExitReplied = 0;
constexpr int ExitNoReply = 1;
constexpr int ExitCannotPing = 2; // no ICMP socket, or no such host: nothing was sent

// The shortest pause between requests, as the system's ping allows an ordinary user.
constexpr double MinimumIntervalMilliseconds = 2;

// A time in seconds as the system's ping takes it ("1", "0.5"), or in milliseconds with a
// suffix ("500ms"); "2s" is also taken. Nothing for anything else or a negative time.
std::optional<double> milliseconds(const QString &text)
{
    // The first group takes "1", "1.", "0.5" or ".5"; a sign, an exponent or an empty text does
    // not match. The second group holds the suffix, if there is one.
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d*)?|\\.\\d+)(ms|s)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double value = m.captured(1).toDouble();
    // Only an explicit "ms" leaves the number as it is: "500ms" and "0.5" both give 500, and "2s"
    // gives 2000.
    const double ms = m.captured(2) == QLatin1String("ms") ? value : value * 1000.0;
    // A day is far beyond any use and keeps the timers' whole milliseconds in range.
    if (ms > 86400000.0)
        return std::nullopt;
    // Zero and exactly one day pass, so callers set their own lower limit.
    return ms;
}

// Gives the event word for the JSON output. The finishing status has no case of its own and would
// fall to the default, but run() handles errors and the finish before it builds an item object.
QString eventName(int status)
{
    switch (status) {
    case PingEvent::StatusDidStart:
        return QStringLiteral("start");
    case PingEvent::StatusDidFailToSendPacket:
        return QStringLiteral("not_sent");
    case PingEvent::StatusDidReceivePacket:
        return QStringLiteral("reply");
    case PingEvent::StatusDidReceiveUnexpectedPacket:
        return QStringLiteral("unexpected");
    case PingEvent::StatusDidTimeout:
        return QStringLiteral("timeout");
    default:
        return QStringLiteral("statistics");
    }
}

QJsonObject itemObject(const PingEvent &item)
{
    QJsonObject o{{QStringLiteral("event"), eventName(item.status)},
                  {QStringLiteral("status"), item.status},
                  {QStringLiteral("line"), item.description()},
                  {QStringLiteral("address"), item.originalAddress}};
    // The key is left out when the event holds no IP address, so readers of the JSON must not
    // count on it.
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
        // A reply also has a sequence number, so it runs on into the shared case; a start event
        // stops before it.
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

// The round trips of the replies as the system's ping sums them up: least, mean, most and
// the mean deviation from the mean.
struct RoundTrips
{
    // These zeros mean nothing while count is 0; json() then gives null instead of a false 0 ms.
    double min = 0, avg = 0, max = 0, mdev = 0;
    int count = 0;

    explicit RoundTrips(const QList<PingEvent> &items)
    {
        double sum = 0, squares = 0;
        for (const PingEvent &item : items) {
            if (item.status != PingEvent::StatusDidReceivePacket)
                continue;
            const double t = item.timeMilliseconds;
            // The first reply sets both bounds. Comparing it with the initial 0 would keep min at
            // 0 for good.
            min = count == 0 ? t : qMin(min, t);
            max = count == 0 ? t : qMax(max, t);
            sum += t;
            squares += t * t;
            ++count;
        }
        if (count == 0)
            return;
        avg = sum / count;
        // Root of the mean square less the squared mean: 10, 20 and 30 ms give avg 20, 466.667 -
        // 400 = 66.667, so mdev is 8.165. With equal times rounding can bring the difference just
        // below zero, and the clamp keeps the root from becoming NaN.
        mdev = std::sqrt(qMax(0.0, squares / count - avg * avg));
    }
    QJsonValue json(double value) const { return count ? QJsonValue(value) : QJsonValue(); }
    QString line() const
    {
        return QString::asprintf("rtt min/avg/max/mdev = %.3f/%.3f/%.3f/%.3f ms", min, avg, max,
                                 mdev);
    }
};

// "-c 5" or "-c5": the option's value and how many arguments it took; nothing when absent.
std::optional<QString> valueOf(const QStringList &args, int i, const QString &option, int *used)
{
    const QString &a = args.at(i);
    if (a == option) {
        *used = 2;
        // An option that ends the arguments gives an empty string, not nullopt, so the caller
        // still sees it as present and checks its value. For -W and -i the empty text then fails
        // the time pattern.
        return i + 1 < args.size() ? std::optional<QString>(args.at(i + 1)) : QString();
    }
    if (a.startsWith(option) && a.size() > option.size()) {
        *used = 1;
        return a.mid(option.size());
    }
    return std::nullopt;
}

} // namespace

// The constructor and destructor are defined here because the header only forward-declares the
// types its unique_ptr members must be able to delete.
PingCommand::PingCommand() = default;

PingCommand::~PingCommand()
{
    m_session.reset();
    if (m_interruptFd < 0)
        return;
    // The notifier goes before its descriptor is closed; otherwise the event loop would watch a
    // closed number that may already belong to something else.
    m_interrupt.reset();
    ::close(m_interruptFd);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    // Reached only if interruptEndsSession() succeeded. A SIGINT still pending is delivered once
    // the block is lifted.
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
    // Non-blocking mode is what ends the read loop below once no signal is left; a blocking read
    // would hang the main thread there.
    m_interruptFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_interruptFd < 0) {
        // Nothing would read the blocked signal without a descriptor, and Ctrl-C would have no
        // effect, so the block is undone.
        pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
        return;
    }
    m_interrupt = std::make_unique<QSocketNotifier>(m_interruptFd, QSocketNotifier::Read);
    QObject::connect(m_interrupt.get(), &QSocketNotifier::activated, m_interrupt.get(), [this] {
        signalfd_siginfo info;
        // Drains what is pending, or the notifier would fire again at once. Several signals lead
        // to one cancel.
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
        int used = 0;
        QString error;
        if (const auto c = valueOf(args, i, QStringLiteral("-c"), &used)) {
            const std::optional<qint64> value = CommandOptions::wholeNumber(
                QStringLiteral("-c"), *c, 1, std::numeric_limits<int>::max(), &error);
            if (!value) {
                ctx.usageError(error);
                return;
            }
            count = int(*value);
        } else if (const auto w = valueOf(args, i, QStringLiteral("-W"), &used)) {
            const std::optional<double> value = milliseconds(*w);
            if (!value || *value < 1) {
                ctx.usageError(QStringLiteral("-W needs a time in seconds (1, 0.5) or "
                                              "milliseconds (500ms), from 1 ms to a day, not '%1'")
                                   .arg(*w));
                return;
            }
            timeout = *value;
        } else if (const auto iv = valueOf(args, i, QStringLiteral("-i"), &used)) {
            const std::optional<double> value = milliseconds(*iv);
            if (!value || *value < MinimumIntervalMilliseconds) {
                ctx.usageError(QStringLiteral("-i needs a time in seconds (1, 0.2) or "
                                              "milliseconds (200ms), from 2 ms to a day, not '%1'")
                                   .arg(*iv));
                return;
            }
            interval = *value;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            ctx.usageError(QStringLiteral("unknown option %1").arg(a));
            return;
        } else if (host.isEmpty()) {
            // A lone "-" is taken as a host too, since the option test above wants more than one
            // character. An empty argument leaves host empty and ends in the error after the loop.
            used = 1;
            host = a;
        } else {
            ctx.usageError(QStringLiteral("one host only (%1 and %2 given)").arg(host, a));
            return;
        }
        // The loop adds one itself, so "-c 5" adds 1 more here and "-c5" adds nothing.
        i += used - 1;
    }
    if (host.isEmpty()) {
        ctx.usageError(QStringLiteral("which host? usage: ping %1").arg(synopsis()));
        return;
    }

    // Owned by the command rather than by run(), so the session can go on after run() returns.
    m_session = std::make_unique<PingSession>(host);
    m_session->setMaximumPingTimes(count);
    m_session->setTimeoutMilliseconds(timeout);
    m_session->setRepingIntervalMilliseconds(qRound(interval));
    PingSession *session = m_session.get();
    m_session->setCallbackHandler([&ctx, session](const PingEvent &item,
                                                  const std::optional<QList<PingEvent>> &list) {
        // Drops events that come after the command has ended, so nothing is printed behind its
        // result.
        if (ctx.finished())
            return;
        if (item.status == PingEvent::StatusError) {
            // Nothing could be sent: no such host, or no ICMP socket. The one error object
            // says which; the exit code is the system ping's.
            const PingError error = session->lastError();
            const bool resolution = error.step() == PingError::Resolution;
            ctx.fail(resolution ? CliContext::Failure::Transport : CliContext::Failure::Settings,
                     resolution ? error.description()
                                : QStringLiteral("cannot ping %1: %2")
                                      .arg(item.originalAddress, error.description()),
                     QJsonValue(), ExitCannotPing);
            return;
        }
        if (item.status != PingEvent::StatusFinished) {
            ctx.print(item.description(), itemObject(item));
            return;
        }
        const QList<PingEvent> items = list.value_or(QList<PingEvent>());
        // The loss below is a percentage of these two: 4 sent and 3 received give 25. With nothing
        // sent the divisor becomes 1, which gives 0 instead of NaN.
        const int transmitted = PingEvent::transmittedCount(items);
        const int received = PingEvent::receivedCount(items);
        const RoundTrips trips(items);
        QString statistics = PingEvent::statistics(items).trimmed();
        if (trips.count)
            statistics += QLatin1Char('\n') + trips.line();
        // Like ping: a blank line, then the summary.
        ctx.print(QLatin1Char('\n') + statistics,
                  {{QStringLiteral("event"), QStringLiteral("statistics")},
                   {QStringLiteral("status"), item.status},
                   {QStringLiteral("address"), item.originalAddress},
                   {QStringLiteral("transmitted"), transmitted},
                   {QStringLiteral("received"), received},
                   {QStringLiteral("loss"),
                    double(transmitted - received) / double(qMax(transmitted, 1)) * 100.0},
                   {QStringLiteral("rtt_min_ms"), trips.json(trips.min)},
                   {QStringLiteral("rtt_avg_ms"), trips.json(trips.avg)},
                   {QStringLiteral("rtt_max_ms"), trips.json(trips.max)},
                   {QStringLiteral("rtt_mdev_ms"), trips.json(trips.mdev)}});
        ctx.finish(received > 0 ? ExitReplied : ExitNoReply);
    });
    // Comes after the usage checks, so a refused command line leaves the signal mask alone, and
    // before the start, so that Ctrl-C is covered from the first request.
    interruptEndsSession();
    m_session->startPing();
}
