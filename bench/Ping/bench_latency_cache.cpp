// The line list's delays as the table shows them, in a network namespace of the benchmark:
//   accuracy N          N loopback lines, measured by a fresh process whose main thread works
//                       2 ms on every result; each displayed delay against the round trip the
//                       kernel stamped (a packet capture on loopback: the request and the
//                       reply as each passes). Goal: every row within 0.05 ms + 5 %.
//   bulk N DELAY SILENT N lines answered after DELAY ms by a responder of ours (the kernel
//                       answers nothing), SILENT of them never: the time until every row has
//                       its result, over 5 rounds. Goal: 1.5 x DELAY + 10 ms, plus one
//                       time-out when some are silent.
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
    bool start()
    {
        m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        if (m_fd < 0)
            return false;
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        sockaddr_ll where{};
        where.sll_family = AF_PACKET;
        where.sll_protocol = htons(ETH_P_IP);
        where.sll_ifindex = int(if_nametoindex("lo"));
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
            if (bytes < 28)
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
            // Loopback shows each packet once, as it passes: the request on its way out, the
            // reply on its way back.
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

// Answers echo requests to 127.1.0.0/16 after a delay, from the address asked, over a raw
// socket; the kernel itself is told to answer nothing.
class Responder
{
public:
    bool start(int delayMs)
    {
        m_delay = std::chrono::milliseconds(delayMs);
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd < 0)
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

private:
    struct Due
    {
        Clock::time_point at;
        in_addr from; // the address asked, which answers
        in_addr to;
        QByteArray reply;
    };

    static quint16 checksum(const QByteArray &data)
    {
        quint32 sum = 0;
        const auto *p = reinterpret_cast<const uchar *>(data.constData());
        int i = 0;
        for (; i + 1 < data.size(); i += 2)
            sum += quint32((p[i] << 8) | p[i + 1]);
        if (i < data.size())
            sum += quint32(p[i]) << 8;
        sum = (sum >> 16) + (sum & 0xffff);
        sum += sum >> 16;
        return quint16(~sum & 0xffff);
    }

    void send(const Due &due)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = due.to;
        QByteArray reply = due.reply;
        iovec vector{reply.data(), size_t(reply.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof(to);
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst = due.from; // the reply comes from the line that was pinged
        std::memcpy(CMSG_DATA(c), &info, sizeof(info));
        ::sendmsg(m_fd, &message, 0);
    }

    void run()
    {
        std::deque<Due> queue;
        std::vector<char> buffer(65536);
        while (!m_stop) {
            int wait = 50;
            if (!queue.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    queue.front().at - Clock::now());
                wait = int(std::max<qint64>(0, left.count()));
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, wait) > 0) {
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                const ssize_t bytes = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                                 reinterpret_cast<sockaddr *>(&from), &length);
                const auto *ip = reinterpret_cast<const uchar *>(buffer.data());
                const int header = bytes > 20 ? (ip[0] & 0x0f) * 4 : 0;
                if (bytes >= header + 8 && header >= 20 && ip[header] == 8 && ip[16] == 127 &&
                    ip[17] == 1) {
                    Due due;
                    due.at = Clock::now() + m_delay;
                    std::memcpy(&due.from, ip + 16, 4);
                    due.to = from.sin_addr;
                    due.reply = QByteArray(buffer.data() + header, int(bytes) - header);
                    due.reply[0] = 0; // echo reply
                    due.reply[2] = 0;
                    due.reply[3] = 0;
                    const quint16 sum = checksum(due.reply);
                    due.reply[2] = char(sum >> 8);
                    due.reply[3] = char(sum & 0xff);
                    queue.push_back(std::move(due));
                }
            }
            while (!queue.empty() && queue.front().at <= Clock::now()) {
                send(queue.front());
                queue.pop_front();
            }
        }
    }

    int m_fd = -1;
    std::chrono::milliseconds m_delay{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int accuracy(int count)
{
    Capture capture;
    if (!capture.start()) {
        std::fprintf(stderr, "bench_latency_cache: no packet capture on loopback (root?)\n");
        return 2;
    }
    LineLatencyCache cache;
    // As on the screen: the cache exists before the line list arrives (a service round trip).
    waitMs(50);
    QStringList addresses;
    for (int i = 1; i <= count; ++i)
        addresses << QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(i % 250 + 1);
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
        const double bound = 0.05 + 0.05 * k;
        excess.push_back(std::abs(d - k));
        if (std::abs(d - k) <= bound)
            ++within;
        else
            std::printf("row %lld (%s): shown %.4f ms, kernel %.4f ms\n", qint64(displayed.size()),
                        qPrintable(address), d, k);
    }
    std::printf("rows %d, within 0.05 ms + 5%% of the kernel's round trip: %d; |shown - kernel| "
                "min/median/max %s ms\n",
                count, within, qPrintable(stats(excess)));
    result("shown delay vs kernel round trip (ms)", stats(displayed), stats(kernel),
           "every row within 0.05 ms + 5%", within == count);
    return 0;
}

int bulk(int count, int delayMs, int silent)
{
    Responder responder;
    if (!responder.start(delayMs)) {
        std::fprintf(stderr, "bench_latency_cache: no raw socket for the responder (root?)\n");
        return 2;
    }
    LineLatencyCache cache;
    waitMs(50);
    std::vector<double> times;
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        QStringList addresses;
        for (int i = 0; i < count; ++i) {
            // Fresh addresses every round, so each round measures them all again.
            const int net = i < count - silent ? 1 : 2;
            addresses << QStringLiteral("127.%1.%2.%3").arg(net).arg(round + 1).arg(i + 1);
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
            responder.stop();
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
            responder.stop();
            return 1;
        }
    }
    responder.stop();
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
        return accuracy(args.value(2, QStringLiteral("100")).toInt());
    if (args.value(1) == QLatin1String("bulk"))
        return bulk(args.value(2, QStringLiteral("100")).toInt(),
                    args.value(3, QStringLiteral("20")).toInt(),
                    args.value(4, QStringLiteral("0")).toInt());
    std::fprintf(stderr, "usage: bench_latency_cache accuracy N | bulk N DELAY_MS SILENT\n");
    return 2;
}
