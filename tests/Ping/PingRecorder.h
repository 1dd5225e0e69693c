// Records every event of a pinger, so a test can wait for one and look at what arrived.
#pragma once

#include "Ping/IcmpEchoSocket.h"

#include <QList>
#include <QTest>

#include <functional>

class PingRecorder : public IcmpEchoListener
{
public:
    struct Reply
    {
        QByteArray packet;
        int timeToLive = -1;
        quint16 sequenceNumber = 0;
        double timeElapsed = -1;
    };
    struct Sent
    {
        QByteArray packet;
        quint16 sequenceNumber = 0;
        PingError error; // null when the packet went out
    };

    int started = 0;
    QByteArray startAddress;
    QList<PingError> failures;
    QList<Sent> sent;
    QList<Reply> replies;
    QList<QByteArray> unexpected;
    // Called after a start is recorded (a test sends from here, like a session does).
    std::function<void(IcmpEchoSocket *)> onStart;
    std::function<void(IcmpEchoSocket *, const Reply &)> onReply;

    void pingStarted(IcmpEchoSocket *pinger, const QByteArray &address) override
    {
        ++started;
        startAddress = address;
        if (onStart)
            onStart(pinger);
    }
    void pingFailed(IcmpEchoSocket *, const PingError &error) override { failures.append(error); }
    void packetSent(IcmpEchoSocket *, const QByteArray &packet, quint16 sequenceNumber) override
    {
        sent.append({packet, sequenceNumber, PingError()});
    }
    void packetSendFailed(IcmpEchoSocket *, const QByteArray &packet, quint16 sequenceNumber,
                          const PingError &error) override
    {
        sent.append({packet, sequenceNumber, error});
    }
    void replyReceived(IcmpEchoSocket *pinger, const QByteArray &packet, int timeToLive,
                       quint16 sequenceNumber, double timeElapsed) override
    {
        const Reply reply{packet, timeToLive, sequenceNumber, timeElapsed};
        replies.append(reply);
        if (onReply)
            onReply(pinger, reply);
    }
    void unexpectedPacketReceived(IcmpEchoSocket *, const QByteArray &packet) override
    {
        unexpected.append(packet);
    }
};
