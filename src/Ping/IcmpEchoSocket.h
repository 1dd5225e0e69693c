// Sends ICMP echo requests to one host over the unprivileged ICMP datagram socket of Linux and
// recognises the matching echo replies; every event goes to a listener on the main thread.
// Pingers that run together share one socket per family (EchoSockets); a pinger given none
// opens its own when it starts and closes it when it stops.
#pragma once

#include "Ping/PingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

class EchoSockets;
class IcmpEchoSocket;

// Receiver of a pinger's events. Every method is optional: the default does nothing. The
// names carry the event word because two events share the same arguments.
class IcmpEchoListener
{
public:
    virtual ~IcmpEchoListener() = default;

    // The socket is open; packets may be sent now.
    virtual void pingStarted(IcmpEchoSocket *pinger, const QByteArray &address)
    {
        Q_UNUSED(pinger)
        Q_UNUSED(address)
    }
    // Resolution or socket failure; the pinger has stopped.
    virtual void pingFailed(IcmpEchoSocket *pinger, const PingError &error)
    {
        Q_UNUSED(pinger)
        Q_UNUSED(error)
    }
    // The whole packet was handed to the socket.
    virtual void packetSent(IcmpEchoSocket *pinger, const QByteArray &packet,
                            quint16 sequenceNumber)
    {
        Q_UNUSED(pinger)
        Q_UNUSED(packet)
        Q_UNUSED(sequenceNumber)
    }
    // The packet could not be sent; the pinger keeps running.
    virtual void packetSendFailed(IcmpEchoSocket *pinger, const QByteArray &packet,
                                  quint16 sequenceNumber, const PingError &error)
    {
        Q_UNUSED(pinger)
        Q_UNUSED(packet)
        Q_UNUSED(sequenceNumber)
        Q_UNUSED(error)
    }
    // A valid reply to one of our requests; packet is the ICMP message without IP header.
    virtual void replyReceived(IcmpEchoSocket *pinger, const QByteArray &packet, int timeToLive,
                               quint16 sequenceNumber, double timeElapsed)
    {
        Q_UNUSED(pinger)
        Q_UNUSED(packet)
        Q_UNUSED(timeToLive)
        Q_UNUSED(sequenceNumber)
        Q_UNUSED(timeElapsed)
    }
    // Any other datagram on the socket, as received.
    virtual void unexpectedPacketReceived(IcmpEchoSocket *pinger, const QByteArray &packet)
    {
        Q_UNUSED(pinger)
        Q_UNUSED(packet)
    }
};

class IcmpEchoSocket : public QObject
{
    Q_OBJECT
public:
    // Which address families the pinger may use.
    enum AddressStyle {
        AddressStyleAny = 0,    // the first address resolution gives
        AddressStyleICMPv4 = 1, // IPv4 only
        AddressStyleICMPv6 = 2, // IPv6 only
    };

    // Linux's address-family values: the pinger keeps the meaning of "IPv4" and "IPv6" but
    // carries AF_INET (2) and AF_INET6 (10), not another system's numbers.
    static constexpr int FamilyIPv4 = 2;
    static constexpr int FamilyIPv6 = 10;

    // ICMP message types of an echo exchange.
    static constexpr quint8 ICMPv4TypeEchoRequest = 8;
    static constexpr quint8 ICMPv4TypeEchoReply = 0;
    static constexpr quint8 ICMPv6TypeEchoRequest = 128;
    static constexpr quint8 ICMPv6TypeEchoReply = 129;
    static constexpr int ICMPHeaderLength = 8;
    // The raw-socket option that blocks ICMP types by bit (Linux's ICMP_FILTER).
    static constexpr int ICMPv4RawFilter = 1;
    static constexpr int DefaultPayloadLength = 56;

    // A stopped pinger for a host name or literal address, with a fresh random identifier.
    explicit IcmpEchoSocket(const QString &hostName, QObject *parent = nullptr);
    ~IcmpEchoSocket() override;

    // True once the sequence counter has wrapped from 65535 to 0; never reset.
    bool nextSequenceNumberHasWrapped() const { return m_nextSequenceNumberHasWrapped; }
    void setNextSequenceNumberHasWrapped(bool wrapped) { m_nextSequenceNumberHasWrapped = wrapped; }
    // The ICMP identifier of this pinger, drawn at creation; its own socket is bound to it. It
    // is replaced by the identifier of a shared socket, or when another socket on the system
    // already holds it.
    quint16 identifier() const { return m_identifier; }
    // The sequence number the next packet carries.
    quint16 nextSequenceNumber() const { return m_nextSequenceNumber; }
    void setNextSequenceNumber(quint16 number) { m_nextSequenceNumber = number; }
    // The name or literal address to ping.
    QString hostName() const { return m_hostName; }
    // Receiver of the events; not owned. The owner clears it before it goes away.
    IcmpEchoListener *listener() const { return m_listener; }
    void setListener(IcmpEchoListener *listener) { m_listener = listener; }
    int addressStyle() const { return m_addressStyle; }
    void setAddressStyle(int style) { m_addressStyle = style; }
    // The chosen socket address: a sockaddr_in or sockaddr_in6, empty while none is chosen.
    QByteArray hostAddress() const { return m_hostAddress; }
    void setHostAddress(const QByteArray &address) { m_hostAddress = address; }
    // The text form of the last resolved address examined.
    QString IPAddress() const { return m_IPAddress; }
    // Declared for completeness; no operation sets it.
    int packetLength() const { return m_packetLength; }
    // Whether name resolution runs (the "host" of the pinger is present).
    bool isResolving() const { return bool(m_host); }
    // Whether the socket is open.
    bool isRunning() const { return m_running; }
    // Whether the open socket is a raw one: the system denies ICMP datagram sockets and this
    // process may open raw sockets. The identifier is then ours to write, not the kernel's.
    bool usesRawSocket() const;
    // The sockets this pinger shares with others; set while stopped. Without, the pinger opens
    // a socket of its own on each start.
    std::shared_ptr<EchoSockets> echoSockets() const { return m_sharedSockets; }
    void setEchoSockets(std::shared_ptr<EchoSockets> sockets);
    // When the last packet was handed to the socket; invalid before the first send.
    QDateTime pingStartDate() const;
    // FamilyIPv4 or FamilyIPv6 from the sa_family field of hostAddress, 0 when unspecified.
    int hostAddressFamily() const;

    // Begins name resolution; results arrive through the listener. Needs a stopped pinger.
    void start();
    // An echo request for nextSequenceNumber and the host's family; no data means the default
    // 56-byte payload.
    QByteArray echoRequest(const std::optional<QByteArray> &data = std::nullopt) const;
    // The 8-byte ICMP header with identifier and nextSequenceNumber, plus the payload.
    QByteArray icmpPacket(quint8 type, const QByteArray &payload, bool requiresChecksum) const;
    // Hands a built packet to the socket, reports the outcome and advances the counter.
    void sendPacket(const QByteArray &packet);
    // Ends resolution and closes the socket; safe at any time, also twice.
    void stop();

    // The reply checks. packet is replaced by the ICMP message without IP header when valid.
    // timeToLive holds, on entry, the value the socket reported beside the datagram (0 when
    // none); on success it holds the reply's time to live (IPv4) or hop limit (IPv6).
    bool validatePingResponsePacket(QByteArray &packet, quint16 *sequenceNumber,
                                    int *timeToLive) const;
    bool validatePing4ResponsePacket(QByteArray &packet, quint16 *sequenceNumber,
                                     int *timeToLive) const;
    bool validatePing6ResponsePacket(const QByteArray &packet, quint16 *sequenceNumber) const;
    bool validateSequenceNumber(quint16 sequenceNumber) const;
    // Offset of the ICMP header in an IPv4 datagram that starts with its IP header, with the
    // header's time to live; -1 when the datagram is no ICMP-in-IPv4 packet.
    static int icmpHeaderOffsetInIPv4Packet(const QByteArray &packet, int *timeToLive);

    // The Internet checksum (RFC 1071) of a buffer.
    static quint16 internetChecksum(const char *data, int length);
    // "%28zd bottles of beer on the wall" with 99 - (sequence mod 100): 56 ASCII bytes.
    static QByteArray defaultPayload(quint16 sequenceNumber);
    // A sockaddr of the given family built from a literal address, for callers and tests.
    static QByteArray socketAddressFromText(const QString &address);

private:
    struct Resolution;
    friend class EchoSockets;

    void resolutionDone(int lookupFailureCode, const QString &lookupFailureText,
                        const QList<QByteArray> &addresses);
    void openSocket();
    // A datagram the socket read for this pinger, with the time to live beside it and the
    // round trip of the request it names.
    void receiveDatagram(const QByteArray &datagram, int timeToLive, double elapsed);
    void didFail(const PingError &error);

    bool m_nextSequenceNumberHasWrapped = false;
    quint16 m_identifier = 0;
    quint16 m_nextSequenceNumber = 0;
    const QString m_hostName;
    IcmpEchoListener *m_listener = nullptr;
    int m_addressStyle = AddressStyleAny;
    QByteArray m_hostAddress;
    QString m_IPAddress;
    int m_packetLength = 0;
    std::shared_ptr<Resolution> m_host;
    std::shared_ptr<EchoSockets> m_sharedSockets;
    std::shared_ptr<EchoSockets> m_sockets; // the shared ones, or its own while running
    bool m_running = false;
    timespec m_pingStartRealtime{};
    std::chrono::steady_clock::time_point m_pingStartMonotonic;
    bool m_hasSent = false;
};
