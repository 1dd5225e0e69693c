#include "Ping/EchoSockets.h"

#include "Ping/IcmpEchoSocket.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ReceiveBufferSize = 65535;
// Datagrams read per wake-up, so a flood cannot keep the main thread in one handler.
constexpr int DatagramsPerWakeUp = 64;
// A lone pinger's requests older than this many numbers cannot be answered any more (the
// pinger's own sequence check refuses them), so they are not kept.
constexpr quint16 RequestWindow = 120;

QString errnoText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

quint16 randomIdentifier()
{
    return quint16(QRandomGenerator::system()->generate() & 0xffff);
}

double seconds(const timespec &from, const timespec &to)
{
    return double(to.tv_sec - from.tv_sec) + double(to.tv_nsec - from.tv_nsec) / 1e9;
}

bool earlier(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The address bytes of a sockaddr_in or sockaddr_in6 (no port, no scope).
QByteArray addressBytes(const void *socketAddress, socklen_t length)
{
    const auto *sa = static_cast<const sockaddr *>(socketAddress);
    if (sa->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto *sin = static_cast<const sockaddr_in *>(socketAddress);
        return QByteArray(reinterpret_cast<const char *>(&sin->sin_addr), sizeof(sin->sin_addr));
    }
    if (sa->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto *sin6 = static_cast<const sockaddr_in6 *>(socketAddress);
        return QByteArray(reinterpret_cast<const char *>(&sin6->sin6_addr),
                          sizeof(sin6->sin6_addr));
    }
    return {};
}

} // namespace

EchoSockets::EchoSockets()
{
    m_ipv4.family = AF_INET;
    m_ipv6.family = AF_INET6;
}

EchoSockets::~EchoSockets()
{
    close(m_ipv4);
    close(m_ipv6);
}

EchoSockets::Socket &EchoSockets::socketOf(int family)
{
    return family == AF_INET6 ? m_ipv6 : m_ipv4;
}

const EchoSockets::Socket *EchoSockets::findSocket(int family) const
{
    if (family == AF_INET)
        return &m_ipv4;
    if (family == AF_INET6)
        return &m_ipv6;
    return nullptr;
}

bool EchoSockets::isOpen(int family) const
{
    const Socket *socket = findSocket(family);
    return socket && socket->fd >= 0;
}

quint16 EchoSockets::identifier(int family) const
{
    const Socket *socket = findSocket(family);
    return socket ? socket->identifier : 0;
}

bool EchoSockets::isRaw(int family) const
{
    const Socket *socket = findSocket(family);
    return socket && socket->fd >= 0 && socket->raw;
}

int EchoSockets::trackedRequests(int family) const
{
    const Socket *socket = findSocket(family);
    return socket ? int(socket->requests.size()) : 0;
}

PingError EchoSockets::socketError(int errorNumber)
{
    if (errorNumber == EACCES || errorNumber == EPERM) {
        // The kernel opens ICMP datagram sockets only for groups inside this range.
        QFile file(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
        QString range = QStringLiteral("unknown");
        if (file.open(QIODevice::ReadOnly))
            range = QString::fromLatin1(file.readAll()).simplified();
        const QString gid = QString::number(::getgid());
        return PingError(
            PingError::PosixDomain, errorNumber, PingError::Socket,
            QStringLiteral("this system does not let your group (%1) send ICMP echo requests: "
                           "net.ipv4.ping_group_range is \"%2\"; an administrator can allow it "
                           "with: sysctl -w net.ipv4.ping_group_range=\"%1 %1\"")
                .arg(gid, range));
    }
    return PingError(PingError::PosixDomain, errorNumber, PingError::Socket,
                     QStringLiteral("cannot open an ICMP socket: %1").arg(errnoText(errorNumber)));
}

std::optional<quint16> EchoSockets::attach(IcmpEchoSocket *pinger, int family,
                                           quint16 preferredIdentifier, quint16 firstSequenceNumber,
                                           PingError *error)
{
    if (family != AF_INET && family != AF_INET6) {
        if (error)
            *error = PingError(PingError::PosixDomain, EPROTONOSUPPORT, PingError::Socket,
                               QStringLiteral("cannot ping an address of family %1").arg(family));
        return std::nullopt;
    }
    Socket &socket = socketOf(family);
    if (socket.fd < 0) {
        const PingError opened = open(socket, preferredIdentifier);
        if (!opened.isNull()) {
            if (error)
                *error = opened;
            return std::nullopt;
        }
        socket.nextSequenceNumber = firstSequenceNumber;
    }
    if (!socket.pingers.contains(pinger))
        socket.pingers.append(pinger);
    return socket.identifier;
}

void EchoSockets::prepare()
{
    for (Socket *socket : {&m_ipv4, &m_ipv6}) {
        if (socket->fd < 0)
            open(*socket, randomIdentifier());
    }
}

void EchoSockets::detach(IcmpEchoSocket *pinger)
{
    for (Socket *socket : {&m_ipv4, &m_ipv6}) {
        socket->pingers.removeAll(pinger);
        socket->pingers.removeAll(nullptr);
        for (auto it = socket->requests.begin(); it != socket->requests.end();) {
            if (it->pinger == pinger || it->pinger.isNull())
                it = socket->requests.erase(it);
            else
                ++it;
        }
    }
}

quint16 EchoSockets::claimSequenceNumber(IcmpEchoSocket *pinger, int family,
                                         std::optional<quint16> preferred)
{
    Socket &socket = socketOf(family);
    const auto isFree = [&](quint16 number) {
        const auto it = socket.requests.constFind(number);
        return it == socket.requests.constEnd() || it->pinger.isNull() || it->pinger == pinger;
    };
    quint16 number = 0;
    if (preferred && isFree(*preferred)) {
        number = *preferred;
    } else {
        // Skip numbers that another live pinger still waits on; with 65536 numbers and
        // requests forgotten when their pinger stops, a free one is always near.
        number = socket.nextSequenceNumber;
        for (int tries = 0; tries < 65536 && !isFree(number); ++tries)
            ++number;
    }
    socket.nextSequenceNumber = quint16(number + 1);
    Request request;
    request.pinger = pinger;
    socket.requests.insert(number, request);
    // The pinger's own request of long ago can no longer be answered.
    const auto old = socket.requests.constFind(quint16(number - RequestWindow));
    if (old != socket.requests.constEnd() && old->pinger == pinger)
        socket.requests.erase(old);
    return number;
}

int EchoSockets::send(IcmpEchoSocket *pinger, int family, const QByteArray &packet,
                      const QByteArray &address, quint16 sequenceNumber)
{
    Socket &socket = socketOf(family);
    if (socket.fd < 0)
        return EBADF;
    Request &request = socket.requests[sequenceNumber];
    request.pinger = pinger;
    request.address = addressBytes(address.constData(), socklen_t(address.size()));
    request.sent = true;
    ::clock_gettime(CLOCK_REALTIME, &request.sentRealtime);
    request.sentMonotonic = std::chrono::steady_clock::now();
    pinger->m_pingStartRealtime = request.sentRealtime;
    pinger->m_pingStartMonotonic = request.sentMonotonic;
    pinger->m_hasSent = true;
    const ssize_t bytes = ::sendto(socket.fd, packet.constData(), size_t(packet.size()), 0,
                                   reinterpret_cast<const sockaddr *>(address.constData()),
                                   socklen_t(address.size()));
    if (bytes < 0)
        return errno;
    if (bytes != packet.size())
        return ENOBUFS; // a short write
    return 0;
}

PingError EchoSockets::open(Socket &socket, quint16 preferredIdentifier)
{
    const int family = socket.family;
    const int protocol = family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
    int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    bool raw = false;
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        // Where the system denies ICMP datagram sockets, a process allowed raw sockets (root,
        // or CAP_NET_RAW) still pings, as the system's ping does. The denial is what a user
        // without that right must hear about.
        const int denied = errno;
        fd = openRawSocket(family, protocol);
        if (fd < 0)
            return socketError(denied);
        raw = true;
    }
    if (fd < 0)
        return socketError(errno);

    quint16 identifier = preferredIdentifier;
    if (!raw) {
        const PingError bound = bindIdentifier(fd, family, &identifier);
        if (!bound.isNull()) {
            ::close(fd);
            return bound;
        }
    }

    const int on = 1;
    // Replies arrive without their IP header on a datagram socket; the time to live (IPv4)
    // or hop limit (IPv6) comes beside them.
    if (family == AF_INET)
        ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof(on));
    else
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof(on));
    // On now, long before the first reply: the kernel turns arrival stamping on for the whole
    // machine a moment after the first socket asks, and until then stamps a datagram only
    // when it is read.
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));

    socket.fd = fd;
    socket.raw = raw;
    socket.identifier = identifier;
    socket.notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    Socket *target = &socket;
    connect(socket.notifier, &QSocketNotifier::activated, this,
            [this, target] { readData(*target); });
    return {};
}

int EchoSockets::openRawSocket(int family, int protocol)
{
    const int fd = ::socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return -1;
    // A raw socket sees every ICMP message of the host, our own requests on loopback
    // included: let the kernel pass echo replies only.
    int filtered = -1;
    if (family == AF_INET) {
        // a bit set blocks a type
        const quint32 blocked = ~(quint32(1) << IcmpEchoSocket::ICMPv4TypeEchoReply);
        filtered =
            ::setsockopt(fd, SOL_RAW, IcmpEchoSocket::ICMPv4RawFilter, &blocked, sizeof(blocked));
    } else {
        icmp6_filter filter{};
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(IcmpEchoSocket::ICMPv6TypeEchoReply, &filter);
        filtered = ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof(filter));
    }
    if (filtered != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

PingError EchoSockets::bindIdentifier(int fd, int family, quint16 *identifierInOut)
{
    // The kernel writes the socket's bound port into every request as the echo identifier
    // and delivers only replies that carry it, so the socket is bound to the identifier.
    // When another socket holds it, a fresh one is drawn: a busy identifier must not stop
    // the measurement.
    quint16 identifier = *identifierInOut;
    int bindError = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        sockaddr_storage local{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto *sin = reinterpret_cast<sockaddr_in *>(&local);
            sin->sin_family = AF_INET;
            sin->sin_port = htons(identifier);
            length = sizeof(sockaddr_in);
        } else {
            auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&local);
            sin6->sin6_family = AF_INET6;
            sin6->sin6_port = htons(identifier);
            length = sizeof(sockaddr_in6);
        }
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), length) == 0) {
            bindError = 0;
            break;
        }
        bindError = errno;
        if (bindError != EADDRINUSE)
            break;
        identifier = randomIdentifier();
    }
    if (bindError != 0)
        return socketError(bindError);
    // Identifier 0 asks the kernel to choose one; adopt whatever the socket is bound to.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof(bound);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0) {
        const in_port_t port = family == AF_INET
                                   ? reinterpret_cast<const sockaddr_in *>(&bound)->sin_port
                                   : reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port;
        identifier = ntohs(port);
    }

    *identifierInOut = identifier;
    return {};
}

void EchoSockets::close(Socket &socket)
{
    if (socket.notifier) {
        // Closing may come from inside the notifier's own signal, so it is deleted later.
        socket.notifier->setEnabled(false);
        socket.notifier->deleteLater();
        socket.notifier = nullptr;
    }
    if (socket.fd >= 0) {
        ::close(socket.fd);
        socket.fd = -1;
    }
    socket.requests.clear();
    socket.receiveBuffer = QByteArray();
}

void EchoSockets::fail(Socket &socket, const PingError &error)
{
    const QList<QPointer<IcmpEchoSocket>> pingers = socket.pingers;
    socket.pingers.clear();
    close(socket);
    for (const QPointer<IcmpEchoSocket> &pinger : pingers) {
        if (pinger)
            pinger->didFail(error);
    }
}

void EchoSockets::readData(Socket &socket)
{
    // The clocks are read before anything else: a reply whose kernel stamp cannot be trusted
    // is timed to this moment, the earliest the process can know of it.
    const auto wokeMonotonic = std::chrono::steady_clock::now();

    for (int count = 0; count < DatagramsPerWakeUp && socket.fd >= 0; ++count) {
        if (socket.receiveBuffer.size() != ReceiveBufferSize)
            socket.receiveBuffer.resize(ReceiveBufferSize);
        sockaddr_storage source{};
        iovec vector{socket.receiveBuffer.data(), size_t(socket.receiveBuffer.size())};
        alignas(cmsghdr) char control[256];
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof(source);
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);

        // A datagram the kernel had not stamped on arrival gets the time of this read, which
        // is never before this clock reading.
        timespec beforeRead{};
        ::clock_gettime(CLOCK_REALTIME, &beforeRead);
        const auto beforeReadMonotonic = std::chrono::steady_clock::now();
        const ssize_t bytes = ::recvmsg(socket.fd, &message, MSG_DONTWAIT);
        if (bytes < 0) {
            const int errorNumber = errno;
            // A wake-up with nothing (more) to read is no failure of the socket.
            if (errorNumber == EAGAIN || errorNumber == EWOULDBLOCK || errorNumber == EINTR)
                return;
            fail(socket, PingError(PingError::PosixDomain, errorNumber, PingError::Receive,
                                   QStringLiteral("cannot read from the ICMP socket: %1")
                                       .arg(errnoText(errorNumber))));
            return;
        }
        if (bytes == 0) {
            fail(socket, PingError(PingError::PosixDomain, EPIPE, PingError::Receive,
                                   QStringLiteral("the ICMP socket delivered an empty datagram")));
            return;
        }

        int timeToLive = 0;
        std::optional<timespec> stamp;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) ||
                 (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)) &&
                c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                std::memcpy(&timeToLive, CMSG_DATA(c), sizeof(int));
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
                       c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec ts{};
                std::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
                stamp = ts;
            }
        }
        const QByteArray datagram(socket.receiveBuffer.constData(), int(bytes));

        // The request this datagram answers, by its sequence number and its sender.
        int offset = 0;
        if (socket.family == AF_INET)
            offset = qMax(0, IcmpEchoSocket::icmpHeaderOffsetInIPv4Packet(datagram, nullptr));
        const Request *request = nullptr;
        if (datagram.size() >= offset + IcmpEchoSocket::ICMPHeaderLength) {
            const auto *icmp = reinterpret_cast<const uchar *>(datagram.constData()) + offset;
            // A raw socket also hands over the replies meant for every other pinger of the
            // host, which a datagram socket never sees: they are theirs, not unexpected here.
            if (socket.raw && quint16((icmp[4] << 8) | icmp[5]) != socket.identifier)
                continue;
            const quint16 sequence = quint16((icmp[6] << 8) | icmp[7]);
            const auto it = socket.requests.constFind(sequence);
            // A reply the kernel stamped before the request went out answers an older one.
            if (it != socket.requests.constEnd() && it->sent && it->pinger &&
                it->address == addressBytes(&source, message.msg_namelen) &&
                !(stamp && earlier(*stamp, it->sentRealtime)))
                request = &*it;
        }

        if (!request && socket.raw && datagram.size() < offset + IcmpEchoSocket::ICMPHeaderLength)
            continue; // too short to carry our identifier
        IcmpEchoSocket *pinger = nullptr;
        timespec sentRealtime{};
        std::chrono::steady_clock::time_point sentMonotonic;
        if (request) {
            pinger = request->pinger;
            sentRealtime = request->sentRealtime;
            sentMonotonic = request->sentMonotonic;
        } else {
            // Nobody's request: only a pinger alone on the socket can be told of it.
            socket.pingers.removeAll(nullptr);
            if (socket.pingers.size() != 1)
                continue;
            pinger = socket.pingers.first();
            sentRealtime = pinger->m_pingStartRealtime;
            sentMonotonic = pinger->m_pingStartMonotonic;
        }

        // A request sent from a handler during this wake-up (loopback answers at once) is
        // timed to the read that found its reply.
        const auto known = sentMonotonic <= wokeMonotonic ? wokeMonotonic : beforeReadMonotonic;
        double elapsed = std::chrono::duration<double>(known - sentMonotonic).count();
        // The kernel's arrival stamp, when it lies between the send and this read.
        if (stamp && !earlier(*stamp, sentRealtime) && !earlier(beforeRead, *stamp))
            elapsed = seconds(sentRealtime, *stamp);
        elapsed = qMax(0.0, elapsed);

        // The pinger may stop, drop itself or close this socket from its listener.
        const QPointer<EchoSockets> alive(this);
        pinger->receiveDatagram(datagram, timeToLive, elapsed);
        if (!alive)
            return;
    }
}
