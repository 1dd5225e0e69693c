#include "Ping/IcmpEchoSocket.h"

#include "Ping/EchoSockets.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

static_assert(IcmpEchoSocket::FamilyIPv4 == AF_INET && IcmpEchoSocket::FamilyIPv6 == AF_INET6,
              "the pinger carries Linux's address-family values");

namespace {

quint16 readBigEndian16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

// One's-complement sum of a buffer read as big-endian 16-bit words; a trailing odd byte
// counts as the high byte of a last word.
quint32 sumWords(const uchar *data, int length, quint32 sum = 0)
{
    int i = 0;
    for (; i + 1 < length; i += 2)
        sum += readBigEndian16(data + i);
    if (i < length)
        sum += quint32(data[i]) << 8;
    return sum;
}

quint16 foldChecksum(quint32 sum)
{
    sum = (sum >> 16) + (sum & 0xffff);
    sum += (sum >> 16);
    return quint16(~sum & 0xffff);
}

QString errnoText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

struct LookupResult
{
    int code = 0;      // getaddrinfo's return value
    QString errorText; // said where the lookup ran, since errno belongs to that thread
    QList<QByteArray> addresses;
};

QString lookupErrorText(int code)
{
    if (code == EAI_SYSTEM)
        return errnoText(errno);
    return QString::fromLocal8Bit(::gai_strerror(code));
}

// getaddrinfo over both families, in the resolver's order; numericOnly never touches the
// network or a file, so it may run on the main thread.
LookupResult lookup(const QByteArray &name, bool numericOnly)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address instead of one per socket type
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo *list = nullptr;
    LookupResult result;
    result.code = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (result.code != 0) {
        result.errorText = lookupErrorText(result.code);
        return result;
    }
    for (const addrinfo *ai = list; ai; ai = ai->ai_next)
        result.addresses.append(
            QByteArray(reinterpret_cast<const char *>(ai->ai_addr), int(ai->ai_addrlen)));
    ::freeaddrinfo(list);
    return result;
}

// An echo reply of replyType carrying this pinger's identifier and the number of one of its
// recent requests, which goes to sequence.
bool answersOurRequest(const IcmpEchoSocket &pinger, const uchar *icmp, quint8 replyType,
                       quint16 *sequence)
{
    if (icmp[0] != replyType || icmp[1] != 0 || readBigEndian16(icmp + 4) != pinger.identifier())
        return false;
    *sequence = readBigEndian16(icmp + 6);
    return pinger.validateSequenceNumber(*sequence);
}

} // namespace

// The resolution in flight; the pinger drops it to cancel, and a late answer finds it gone.
struct IcmpEchoSocket::Resolution
{
    QPointer<IcmpEchoSocket> pinger; // read on the main thread only
};

IcmpEchoSocket::IcmpEchoSocket(const QString &hostName, QObject *parent)
    : QObject(parent), m_identifier(quint16(QRandomGenerator::system()->generate() & 0xffff)),
      m_hostName(hostName)
{}

IcmpEchoSocket::~IcmpEchoSocket()
{
    stop();
}

QDateTime IcmpEchoSocket::pingStartDate() const
{
    if (!m_hasSent)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(m_pingStartRealtime.tv_sec) * 1000 +
                                          m_pingStartRealtime.tv_nsec / 1000000);
}

int IcmpEchoSocket::hostAddressFamily() const
{
    if (m_hostAddress.size() < int(sizeof(sockaddr_in)))
        return 0;
    sa_family_t family = AF_UNSPEC;
    std::memcpy(&family, m_hostAddress.constData() + offsetof(sockaddr, sa_family), sizeof(family));
    return int(family);
}

void IcmpEchoSocket::start()
{
    if (m_host || m_running || !m_hostAddress.isEmpty()) {
        qWarning("IcmpEchoSocket::start: the pinger for %s is not stopped", qPrintable(m_hostName));
        return;
    }
    auto resolution = std::make_shared<Resolution>();
    resolution->pinger = this;
    m_host = resolution;

    // International names go to the resolver in their ASCII form.
    QByteArray name = QUrl::toAce(m_hostName);
    if (name.isEmpty())
        name = m_hostName.toUtf8();

    auto deliver = [](const std::shared_ptr<Resolution> &r, const LookupResult &result) {
        if (r->pinger && r->pinger->m_host == r)
            r->pinger->resolutionDone(result.code, result.errorText, result.addresses);
    };

    // Literal addresses need no lookup; the answer still arrives after start() returns.
    const LookupResult numeric = lookup(name, true);
    if (numeric.code == 0) {
        QMetaObject::invokeMethod(
            this, [deliver, resolution, numeric] { deliver(resolution, numeric); },
            Qt::QueuedConnection);
        return;
    }
    // Names go through the system resolver off the main thread; the answer is posted back.
    QThreadPool::globalInstance()->start([deliver, resolution, name]() mutable {
        const LookupResult result = lookup(name, false);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [deliver, resolution = std::move(resolution), result] { deliver(resolution, result); },
            Qt::QueuedConnection);
    });
}

void IcmpEchoSocket::resolutionDone(int lookupFailureCode, const QString &lookupFailureText,
                                    const QList<QByteArray> &addresses)
{
    m_host.reset();
    if (lookupFailureCode != 0) {
        didFail(
            PingError(PingError::HostDomain, PingError::HostLookupFailed, PingError::Resolution,
                      QStringLiteral("cannot resolve %1: %2").arg(m_hostName, lookupFailureText),
                      lookupFailureCode));
        return;
    }
    for (const QByteArray &entry : addresses) {
        if (entry.size() < int(sizeof(sockaddr_in)))
            continue;
        const auto *sa = reinterpret_cast<const sockaddr *>(entry.constData());
        char text[INET6_ADDRSTRLEN] = {};
        bool accepted = false;
        if (sa->sa_family == AF_INET6 && entry.size() >= int(sizeof(sockaddr_in6))) {
            const auto *sin6 = reinterpret_cast<const sockaddr_in6 *>(entry.constData());
            ::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof(text));
            m_IPAddress = QString::fromLatin1(text);
            accepted = m_addressStyle != AddressStyleICMPv4;
        } else if (sa->sa_family == AF_INET) {
            const auto *sin = reinterpret_cast<const sockaddr_in *>(entry.constData());
            ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
            m_IPAddress = QString::fromLatin1(text);
            accepted = m_addressStyle != AddressStyleICMPv6;
        }
        if (accepted) {
            m_hostAddress = entry;
            break;
        }
    }
    if (m_hostAddress.isEmpty()) {
        const QString family = m_addressStyle == AddressStyleICMPv4   ? QStringLiteral("IPv4 ")
                               : m_addressStyle == AddressStyleICMPv6 ? QStringLiteral("IPv6 ")
                                                                      : QString();
        didFail(PingError(PingError::HostDomain, PingError::HostNotFound, PingError::Resolution,
                          QStringLiteral("%1 has no %2address").arg(m_hostName, family)));
        return;
    }
    openSocket();
}

bool IcmpEchoSocket::usesRawSocket() const
{
    return m_running && m_sockets->isRaw(hostAddressFamily());
}

void IcmpEchoSocket::setEchoSockets(std::shared_ptr<EchoSockets> sockets)
{
    if (m_running) {
        qWarning("IcmpEchoSocket::setEchoSockets: the pinger for %s is running",
                 qPrintable(m_hostName));
        return;
    }
    m_sharedSockets = std::move(sockets);
}

void IcmpEchoSocket::openSocket()
{
    m_sockets = m_sharedSockets ? m_sharedSockets : std::make_shared<EchoSockets>();
    PingError error;
    const std::optional<quint16> identifier =
        m_sockets->attach(this, hostAddressFamily(), m_identifier, m_nextSequenceNumber, &error);
    if (!identifier) {
        didFail(error);
        return;
    }
    m_identifier = *identifier;
    m_running = true;
    // A restarted pinger carries on its numbering where the socket allows.
    m_nextSequenceNumber = m_sockets->claimSequenceNumber(
        this, hostAddressFamily(),
        m_hasSent ? std::optional<quint16>(m_nextSequenceNumber) : std::nullopt);

    if (m_listener)
        m_listener->pingStarted(this, m_hostAddress);
}

QByteArray IcmpEchoSocket::defaultPayload(quint16 sequenceNumber)
{
    return QString::asprintf("%28zd bottles of beer on the wall",
                             static_cast<ssize_t>(99 - sequenceNumber % 100))
        .toLatin1();
}

QByteArray IcmpEchoSocket::icmpPacket(quint8 type, const QByteArray &payload,
                                      bool requiresChecksum) const
{
    QByteArray packet(ICMPHeaderLength + payload.size(), '\0');
    auto *p = reinterpret_cast<uchar *>(packet.data());
    p[0] = type;
    p[1] = 0;
    p[4] = uchar(m_identifier >> 8);
    p[5] = uchar(m_identifier & 0xff);
    p[6] = uchar(m_nextSequenceNumber >> 8);
    p[7] = uchar(m_nextSequenceNumber & 0xff);
    std::memcpy(p + ICMPHeaderLength, payload.constData(), size_t(payload.size()));
    if (requiresChecksum) {
        const quint16 sum = internetChecksum(packet.constData(), packet.size());
        p[2] = uchar(sum >> 8);
        p[3] = uchar(sum & 0xff);
    }
    return packet;
}

QByteArray IcmpEchoSocket::echoRequest(const std::optional<QByteArray> &data) const
{
    const QByteArray payload = data ? *data : defaultPayload(m_nextSequenceNumber);
    switch (hostAddressFamily()) {
    case AF_INET6:
        // The kernel fills in the ICMPv6 checksum, which covers a pseudo-header we never see.
        return icmpPacket(ICMPv6TypeEchoRequest, payload, false);
    case AF_INET:
        return icmpPacket(ICMPv4TypeEchoRequest, payload, true);
    default:
        qWarning("IcmpEchoSocket::echoRequest: no address family chosen for %s",
                 qPrintable(m_hostName));
        return {};
    }
}

quint16 IcmpEchoSocket::internetChecksum(const char *data, int length)
{
    return foldChecksum(sumWords(reinterpret_cast<const uchar *>(data), length));
}

void IcmpEchoSocket::sendPacket(const QByteArray &packet)
{
    // The number the packet carries, which is the counter's value when it was built.
    const quint16 sequenceNumber =
        packet.size() >= ICMPHeaderLength
            ? readBigEndian16(reinterpret_cast<const uchar *>(packet.constData()) + 6)
            : m_nextSequenceNumber;

    int errorNumber = EBADF;
    if (m_running) {
        errorNumber =
            m_sockets->send(this, hostAddressFamily(), packet, m_hostAddress, sequenceNumber);
        // The counter moves on before the listener hears of it, so a listener that stops or
        // drops the pinger from its handler leaves nothing half done. On a shared socket the
        // next number is one no other pinger waits on.
        const quint16 next = m_sockets->claimSequenceNumber(this, hostAddressFamily());
        if (next <= m_nextSequenceNumber)
            m_nextSequenceNumberHasWrapped = true;
        m_nextSequenceNumber = next;
    } else {
        ++m_nextSequenceNumber;
        if (m_nextSequenceNumber == 0)
            m_nextSequenceNumberHasWrapped = true;
    }
    const bool sent = errorNumber == 0;

    if (!m_listener)
        return;
    if (sent) {
        m_listener->packetSent(this, packet, sequenceNumber);
    } else {
        m_listener->packetSendFailed(
            this, packet, sequenceNumber,
            PingError(PingError::PosixDomain, errorNumber, PingError::Send,
                      QStringLiteral("cannot send to %1: %2")
                          .arg(m_IPAddress.isEmpty() ? m_hostName : m_IPAddress,
                               errnoText(errorNumber))));
    }
}

void IcmpEchoSocket::stop()
{
    m_host.reset();
    if (m_sockets) {
        m_sockets->detach(this);
        m_sockets.reset(); // a socket of its own closes here
    }
    m_running = false;
    m_IPAddress.clear();
    m_hostAddress.clear();
}

void IcmpEchoSocket::didFail(const PingError &error)
{
    stop();
    if (m_listener)
        m_listener->pingFailed(this, error);
}

int IcmpEchoSocket::icmpHeaderOffsetInIPv4Packet(const QByteArray &packet, int *timeToLive)
{
    constexpr int minimumLength = 20 + ICMPHeaderLength;
    if (packet.size() < minimumLength)
        return -1;
    const auto *p = reinterpret_cast<const uchar *>(packet.constData());
    if ((p[0] >> 4) != 4 || p[9] != IPPROTO_ICMP)
        return -1;
    const int headerLength = (p[0] & 0x0f) * 4;
    // An IPv4 header is never shorter than its 20 fixed bytes.
    if (headerLength < 20 || headerLength + ICMPHeaderLength > packet.size())
        return -1;
    if (timeToLive)
        *timeToLive = p[8];
    return headerLength;
}

bool IcmpEchoSocket::validateSequenceNumber(quint16 sequenceNumber) const
{
    if (m_nextSequenceNumberHasWrapped) {
        // Up to 119 numbers behind the counter; the counter itself has not been sent yet.
        const quint16 behind = quint16(m_nextSequenceNumber - sequenceNumber);
        return behind > 0 && behind < 120;
    }
    return sequenceNumber < m_nextSequenceNumber;
}

bool IcmpEchoSocket::validatePing4ResponsePacket(QByteArray &packet, quint16 *sequenceNumber,
                                                 int *timeToLive) const
{
    int ttl = 0;
    int offset = icmpHeaderOffsetInIPv4Packet(packet, &ttl);
    if (offset < 0) {
        // Linux's ICMP datagram sockets hand the ICMP message alone; a datagram that starts
        // like an IPv4 header but failed the checks above is refused.
        if (packet.size() < ICMPHeaderLength || (uchar(packet.at(0)) >> 4) == 4)
            return false;
        offset = 0;
        ttl = timeToLive ? *timeToLive : 0;
    }
    const auto *icmp = reinterpret_cast<const uchar *>(packet.constData()) + offset;
    const int length = packet.size() - offset;

    // The checksum over the message with its checksum field taken as 0.
    const quint16 received = readBigEndian16(icmp + 2);
    const quint16 computed = foldChecksum(sumWords(icmp + 4, length - 4, sumWords(icmp, 2)));
    if (received != computed)
        return false;
    quint16 sequence = 0;
    if (!answersOurRequest(*this, icmp, ICMPv4TypeEchoReply, &sequence))
        return false;

    if (offset > 0)
        packet.remove(0, offset);
    if (sequenceNumber)
        *sequenceNumber = sequence;
    if (timeToLive)
        *timeToLive = ttl;
    return true;
}

bool IcmpEchoSocket::validatePing6ResponsePacket(const QByteArray &packet,
                                                 quint16 *sequenceNumber) const
{
    if (packet.size() < ICMPHeaderLength)
        return false;
    const auto *icmp = reinterpret_cast<const uchar *>(packet.constData());
    quint16 sequence = 0;
    if (!answersOurRequest(*this, icmp, ICMPv6TypeEchoReply, &sequence))
        return false;
    if (sequenceNumber)
        *sequenceNumber = sequence;
    return true;
}

bool IcmpEchoSocket::validatePingResponsePacket(QByteArray &packet, quint16 *sequenceNumber,
                                                int *timeToLive) const
{
    switch (hostAddressFamily()) {
    case AF_INET:
        return validatePing4ResponsePacket(packet, sequenceNumber, timeToLive);
    case AF_INET6:
        // The kernel has verified the checksum; the hop limit is the one it reported beside
        // the datagram, left in timeToLive as it came.
        return validatePing6ResponsePacket(packet, sequenceNumber);
    default:
        return false;
    }
}

void IcmpEchoSocket::receiveDatagram(const QByteArray &datagram, int timeToLive, double elapsed)
{
    if (!m_running)
        return;
    QByteArray packet = datagram;
    quint16 sequenceNumber = 0;
    if (!validatePingResponsePacket(packet, &sequenceNumber, &timeToLive)) {
        if (m_listener)
            m_listener->unexpectedPacketReceived(this, datagram);
        return;
    }
    if (m_listener)
        m_listener->replyReceived(this, packet, timeToLive, sequenceNumber, elapsed);
}

QByteArray IcmpEchoSocket::socketAddressFromText(const QString &address)
{
    const QByteArray text = address.toLatin1();
    sockaddr_in sin{};
    if (::inet_pton(AF_INET, text.constData(), &sin.sin_addr) == 1) {
        sin.sin_family = AF_INET;
        return QByteArray(reinterpret_cast<const char *>(&sin), sizeof(sin));
    }
    sockaddr_in6 sin6{};
    if (::inet_pton(AF_INET6, text.constData(), &sin6.sin6_addr) == 1) {
        sin6.sin6_family = AF_INET6;
        return QByteArray(reinterpret_cast<const char *>(&sin6), sizeof(sin6));
    }
    return {};
}
