// A distant line for ping-bench.sh: answers ICMP echo requests to NETWORK after DELAY_MS, from
// the address asked, over a raw socket on a thread of its own, until it is sent SIGTERM or
// SIGINT. Prints "ready" once it listens. Run as root in a network namespace whose kernel
// answers no echo itself (net.ipv4.icmp_echo_ignore_all=1) and holds NETWORK on its loopback.
// Usage: bench_echo_responder DELAY_MS NETWORK/PREFIX
#include <QByteArray>
#include <QHostAddress>
#include <QPair>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Plays a remote host by holding each echo request back for a fixed delay before answering it.
// start() opens the raw socket and launches one thread; run() on that thread turns matching
// requests into finished replies, queues them with their due time and passes them to send() when
// they fall due. The queue is local to that thread, so only the stop flag is shared while it runs.
// The delay, mask, network and socket are set before the thread starts and must not change until
// stop() has joined it.
class DelayedEchoResponder
{
    using Clock = std::chrono::steady_clock;

public:
    DelayedEchoResponder() = default;
    DelayedEchoResponder(const DelayedEchoResponder &) = delete;
    DelayedEchoResponder &operator=(const DelayedEchoResponder &) = delete;
    // A std::thread destroyed while joinable ends the program, so the destructor joins through
    // stop(). Calling stop() twice is harmless: by then nothing is joinable and the descriptor is
    // -1.
    ~DelayedEchoResponder() { stop(); }

    // Answers requests to network/prefixLength (host byte order) after delayMs.
    bool start(int delayMs, quint32 network, int prefixLength)
    {
        m_delay = std::chrono::milliseconds(delayMs);
        // A prefix of 16 gives 0xffff0000. Zero is handled apart because shifting a 32-bit value
        // by 32 is undefined.
        m_mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
        m_network = network & m_mask;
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
        // Closed only after the join, so the thread never polls a closed descriptor.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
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
        // An odd last byte counts as the high half of a word padded with zero.
        if (i < data.size())
            sum += quint32(p[i]) << 8;
        // Two folds are needed because the first can carry again: 0x1ffff becomes 0x10000, then
        // 0x10001, whose low half 0x0001 is inverted to 0xfffe.
        sum = (sum >> 16) + (sum & 0xffff);
        sum += sum >> 16;
        return quint16(~sum & 0xffff);
    }

    void send(const Due &due)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = due.to;
        // iovec needs a writable pointer, and due is const.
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
            // With nothing queued, the thread still wakes every 50 ms to look at the stop flag.
            int wait = 50;
            if (!queue.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    queue.front().at - Clock::now());
                // Rounded down to whole milliseconds: with 0.7 ms left the wait is 0, so the loop
                // spins briefly rather than oversleep the due time.
                wait = int(std::max<qint64>(0, left.count()));
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, wait) > 0) {
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                const ssize_t bytes = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                                 reinterpret_cast<sockaddr *>(&from), &length);
                const auto *ip = reinterpret_cast<const uchar *>(buffer.data());
                // A raw IPv4 socket delivers the IP header too, its length given in 4-byte words.
                // A failed or short read gives 0 and is skipped below.
                const int header = bytes > 20 ? (ip[0] & 0x0f) * 4 : 0;
                quint32 asked = 0;
                if (header >= 20 && bytes >= header + 8)
                    std::memcpy(&asked, ip + 16, 4);
                if (header >= 20 && bytes >= header + 8 && ip[header] == 8 &&
                    (ntohl(asked) & m_mask) == m_network) {
                    Due due;
                    due.at = Clock::now() + m_delay;
                    std::memcpy(&due.from, ip + 16, 4);
                    due.to = from.sin_addr;
                    // Identifier, sequence number and payload are echoed unchanged, so the sender
                    // can match the reply.
                    due.reply = QByteArray(buffer.data() + header, int(bytes) - header);
                    due.reply[0] = 0; // echo reply
                    // The checksum field must be zero while the sum is taken.
                    due.reply[2] = 0;
                    due.reply[3] = 0;
                    const quint16 sum = checksum(due.reply);
                    due.reply[2] = char(sum >> 8);
                    due.reply[3] = char(sum & 0xff);
                    queue.push_back(std::move(due));
                }
            }
            // The delay is the same for all, so arrival order is due order and checking the front
            // is enough.
            while (!queue.empty() && queue.front().at <= Clock::now()) {
                send(queue.front());
                queue.pop_front();
            }
        }
    }

    int m_fd = -1;
    std::chrono::milliseconds m_delay{0};
    quint32 m_network = 0;
    quint32 m_mask = ~quint32(0);
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    const int delay = argc == 3 ? std::atoi(argv[1]) : -1;
    const QPair<QHostAddress, int> network =
        argc == 3 ? QHostAddress::parseSubnet(QString::fromLatin1(argv[2]))
                  : QPair<QHostAddress, int>();
    // A wrong argument count leaves the delay at -1, and an unreadable subnet yields a null
    // address; both end here.
    if (delay < 0 || network.first.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "usage: bench_echo_responder DELAY_MS NETWORK/PREFIX (IPv4)\n");
        return 2;
    }
    // The signals are taken by sigwait below, never delivered to a handler.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    // Must precede start(): the new thread inherits this mask, and an unblocked SIGTERM there
    // would kill the process before stop() runs.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    DelayedEchoResponder responder;
    if (!responder.start(delay, network.first.toIPv4Address(), network.second)) {
        std::perror("bench_echo_responder: raw socket");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a waiting script would not see the line.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopping, &signal);
    responder.stop();
    return 0;
}
