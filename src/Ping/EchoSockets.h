// The ICMP sockets that a group of pingers shares: one per address family, opened when the
// family's first pinger starts and kept open while the group lives, with the kernel's receive
// timestamps on from the moment it opens. The identifier is the socket's; the sequence
// numbers handed out here tell the pingers' requests apart, and each reply goes to the pinger
// whose request it answers.
#pragma once

#include "Ping/PingError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

class QSocketNotifier;
class IcmpEchoSocket;

class EchoSockets : public QObject
{
    Q_OBJECT
public:
    EchoSockets();
    ~EchoSockets() override;

    // Opens the family's socket unless it is open, and lets the pinger use it. A new socket is
    // bound to preferredIdentifier when it is free, and numbers its requests from
    // firstSequenceNumber. Returns the socket's identifier, or fills error.
    std::optional<quint16> attach(IcmpEchoSocket *pinger, int family, quint16 preferredIdentifier,
                                  quint16 firstSequenceNumber, PingError *error);
    // Opens both families' sockets now, ahead of the first probe, so the kernel is already
    // stamping arrivals when the first replies come. A family that cannot be opened is tried
    // again when a pinger needs it.
    void prepare();
    // The pinger no longer listens: its requests are forgotten. The socket stays open.
    void detach(IcmpEchoSocket *pinger);

    // A sequence number for the pinger's next request, held by no other pinger's request:
    // preferred when it is free (a restarted pinger carries on its numbering), else the
    // socket's next free number.
    quint16 claimSequenceNumber(IcmpEchoSocket *pinger, int family,
                                std::optional<quint16> preferred = std::nullopt);
    // Sends one request of the pinger to address; 0 when the whole packet went out, else the
    // errno value (ENOBUFS for a short write).
    int send(IcmpEchoSocket *pinger, int family, const QByteArray &packet,
             const QByteArray &address, quint16 sequenceNumber);

    // Whether the family's socket is open, and its identifier then.
    bool isOpen(int family) const;
    quint16 identifier(int family) const;
    // Whether the family's socket is a raw one (ICMP datagram sockets denied, raw allowed).
    bool isRaw(int family) const;
    // Requests of live pingers the socket keeps for matching replies (bounded by the pingers).
    int trackedRequests(int family) const;

    // The text of a socket that could not be opened, with the sysctl that allows it where the
    // kernel's group range is the reason.
    static PingError socketError(int errorNumber);

private:
    struct Request
    {
        QPointer<IcmpEchoSocket> pinger;
        QByteArray address; // the destination, which a reply must come from
        bool sent = false;
        timespec sentRealtime{};
        std::chrono::steady_clock::time_point sentMonotonic;
    };
    struct Socket
    {
        int family = 0;
        int fd = -1;
        quint16 identifier = 0;
        bool raw = false;
        quint16 nextSequenceNumber = 0;
        QSocketNotifier *notifier = nullptr;
        QHash<quint16, Request> requests;
        QList<QPointer<IcmpEchoSocket>> pingers;
        QByteArray receiveBuffer;
    };

    Socket &socketOf(int family);
    const Socket *findSocket(int family) const;
    PingError open(Socket &socket, quint16 preferredIdentifier);
    // A raw ICMP socket that passes echo replies only, or -1.
    static int openRawSocket(int family, int protocol);
    // Binds a datagram socket to the identifier (the kernel's echo identifier), or to a fresh
    // one when another socket holds it; the identifier bound goes back.
    static PingError bindIdentifier(int fd, int family, quint16 *identifier);
    void close(Socket &socket);
    void readData(Socket &socket);
    // Fails every pinger of the socket and closes it, after a read error.
    void fail(Socket &socket, const PingError &error);

    Socket m_ipv4;
    Socket m_ipv6;
};
