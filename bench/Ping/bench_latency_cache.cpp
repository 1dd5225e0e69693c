// The line list's delays as the table shows them, in the network namespace of ping-bench.sh,
// whose lines 10.250.0.0/16 answer after a delay (a responder behind a link of the benchmark)
// and 10.251.0.0/16 never:
//   accuracy N LINK     N lines measured by a fresh process whose main thread works 2 ms on
//                       every result; each displayed delay against the round trip the kernel
//                       stamped on LINK (a packet capture: the request leaving, the reply
//                       arriving). Goal: every row within 0.1 ms of the kernel's round trip,
//                       so that a delay stamped late (when the busy main thread reads it)
//                       shows.
//   bulk N DELAY SILENT N lines of a DELAY ms responder, SILENT of them never answered: the
//                       time until every row has its result, over 5 rounds. Goal: 1.5 x DELAY
//                       + 10 ms, plus one time-out when some are silent.
// Prints human lines and RESULT lines (see bench/lib.sh). Run by ping-bench.sh, as root.
#include "Ping/LineLatencyCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void busyFor(std::chrono::microseconds work)
{
    const auto until = Clock::now() + work;
    while (Clock::now() < until) {
    }
}

// Runs the event loop until done() or the time limit.
bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void waitMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

QString stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return QStringLiteral("none");
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return QString::asprintf("%.4f %.4f %.4f", v.front(), median, v.back());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void result(const char *name, const QString &ours, const QString &reference, const char *goal,
            bool met)
{
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\n", name, qPrintable(ours), qPrintable(reference), goal,
                met ? "met" : "missed");
}

// The kernel's stamps of echo requests leaving and replies arriving on loopback, from a packet
// socket read on a thread of its own.
class Capture
{
public:
    bool start(const QByteArray &link)
    {
        // Every protocol: a socket of one protocol is handed incoming packets only.
        m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (m_fd < 0)
            return false;
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        sockaddr_ll where{};
        where.sll_family = AF_PACKET;
        where.sll_protocol = htons(ETH_P_ALL);
        where.sll_ifindex = int(if_nametoindex(link.constData()));
        if (where.sll_ifindex == 0)
            return false;
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&where), sizeof(where)) != 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The kernel's round trip to the address in milliseconds, or a negative value.
    double roundTrip(const QString &address) const
    {
        const quint32 a = ntohl(inet_addr(address.toLatin1().constData()));
        const auto sent = m_sent.constFind(a);
        const auto back = m_received.constFind(a);
        if (sent == m_sent.constEnd() || back == m_received.constEnd())
            return -1;
        return (*back - *sent) / 1e6;
    }

private:
    void run()
    {
        std::vector<char> buffer(65536);
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_ll from{};
            iovec vector{buffer.data(), buffer.size()};
            alignas(cmsghdr) char control[128];
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof(from);
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            const ssize_t bytes = ::recvmsg(m_fd, &message, 0);
            if (bytes < 28 || from.sll_protocol != htons(ETH_P_IP))
                continue;
            qint64 stamp = -1;
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec ts{};
                    std::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
                    stamp = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
                }
            }
            const auto *ip = reinterpret_cast<const uchar *>(buffer.data());
            const int header = (ip[0] & 0x0f) * 4;
            if (stamp < 0 || ip[9] != IPPROTO_ICMP || bytes < header + 8)
                continue;
            quint32 source = 0;
            quint32 destination = 0;
            std::memcpy(&source, ip + 12, 4);
            std::memcpy(&destination, ip + 16, 4);
            const uchar type = ip[header];
            // The request on its way out, the reply as it arrives.
            if (type == 8)
                m_sent.insert(ntohl(destination), stamp);
            else if (type == 0)
                m_received.insert(ntohl(source), stamp);
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    QHash<quint32, qint64> m_sent;     // written by the thread, read after stop()
    QHash<quint32, qint64> m_received; // the same
};

// How far a shown delay may be from the kernel's stamps: far less than the 2 ms the main thread
// spends on each result, far more than a kernel stamp read on a loaded machine is off.
constexpr double AccuracyBoundMs = 0.1;

int accuracy(int count, const QString &link)
{
    Capture capture;
    if (!capture.start(link.toLocal8Bit())) {
        std::fprintf(stderr, "bench_latency_cache: no packet capture on %s (root?)\n",
                     qPrintable(link));
        return 2;
    }
    LineLatencyCache cache;
    // As on the screen: the cache exists before the line list arrives (a service round trip).
    waitMs(50);
    QStringList addresses;
    for (int i = 1; i <= count; ++i)
        addresses << QStringLiteral("10.250.%1.%2").arg(1 + i / 250).arg(i % 250 + 1);
    QHash<QString, double> shown;
    QObject::connect(&cache, &LineLatencyCache::latencyChanged, [&](const QString &address) {
        const LineLatencyCache::Latency latency = cache.latency(address);
        if (latency.state == LineLatencyCache::Latency::Measured)
            shown.insert(address, latency.milliseconds);
        busyFor(std::chrono::milliseconds(2)); // the screen's work on a result
    });
    cache.measure(addresses);
    const bool all = runUntil([&] { return shown.size() == count; }, 10000);
    waitMs(20);
    capture.stop();
    if (!all) {
        std::fprintf(stderr, "bench_latency_cache: %lld of %d rows measured\n",
                     qint64(shown.size()), count);
        return 1;
    }
    std::vector<double> displayed;
    std::vector<double> kernel;
    std::vector<double> excess;
    int within = 0;
    for (const QString &address : std::as_const(addresses)) {
        const double k = capture.roundTrip(address);
        if (k < 0) {
            std::fprintf(stderr, "bench_latency_cache: no capture of %s\n", qPrintable(address));
            return 1;
        }
        const double d = shown.value(address);
        displayed.push_back(d);
        kernel.push_back(k);
        excess.push_back(std::abs(d - k));
        if (std::abs(d - k) <= AccuracyBoundMs)
            ++within;
        else
            std::printf("row %lld (%s): shown %.4f ms, kernel %.4f ms\n", qint64(displayed.size()),
                        qPrintable(address), d, k);
    }
    std::printf("rows %d, within %.2f ms of the kernel's round trip: %d; |shown - kernel| "
                "min/median/max %s ms\n",
                count, AccuracyBoundMs, within, qPrintable(stats(excess)));
    result("shown delay vs kernel round trip (ms)", stats(displayed), stats(kernel),
           "every row within 0.1 ms", within == count);
    return 0;
}

int bulk(int count, int delayMs, int silent)
{
    LineLatencyCache cache;
    waitMs(50);
    std::vector<double> times;
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        QStringList addresses;
        for (int i = 0; i < count; ++i) {
            // Fresh addresses every round, so each round measures them all again.
            const int net = i < count - silent ? 250 : 251;
            addresses << QStringLiteral("10.%1.%2.%3").arg(net).arg(round + 1).arg(i + 1);
        }
        int results = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&cache, &LineLatencyCache::latencyChanged, [&] { ++results; });
        QElapsedTimer clock;
        clock.start();
        cache.measure(addresses);
        if (!runUntil([&] { return results >= count; }, 10000)) {
            std::fprintf(stderr, "bench_latency_cache: round %d: %d of %d rows\n", round, results,
                         count);
            return 1;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
        QObject::disconnect(counting);
        int answered = 0;
        for (const QString &a : std::as_const(addresses))
            answered += cache.latency(a).state == LineLatencyCache::Latency::Measured ? 1 : 0;
        if (answered != count - silent) {
            std::fprintf(stderr, "bench_latency_cache: round %d: %d answered, %d expected\n", round,
                         answered, count - silent);
            return 1;
        }
    }
    const double goal = 1.5 * delayMs + 10 + (silent > 0 ? cache.timeoutMilliseconds() : 0);
    const QByteArray name = QStringLiteral("%1 rows of %2 ms lines, %3 silent (ms)")
                                .arg(count)
                                .arg(delayMs)
                                .arg(silent)
                                .toUtf8();
    const QByteArray goalText = QStringLiteral("median <= %1 ms").arg(goal).toUtf8();
    result(name.constData(), stats(times), QStringLiteral("-"), goalText.constData(),
           median(times) <= goal);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("accuracy"))
        return accuracy(args.value(2, QStringLiteral("100")).toInt(), args.value(3));
    if (args.value(1) == QLatin1String("bulk"))
        return bulk(args.value(2, QStringLiteral("100")).toInt(),
                    args.value(3, QStringLiteral("20")).toInt(),
                    args.value(4, QStringLiteral("0")).toInt());
    std::fprintf(stderr, "usage: bench_latency_cache accuracy N LINK | bulk N DELAY_MS SILENT\n");
    return 2;
}
