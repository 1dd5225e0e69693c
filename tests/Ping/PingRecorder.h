// Records every event of a pinger, so a test can wait for one and look at what arrived.
#pragma once

#include "Ping/STSimplePing.h"

#include <QList>
#include <QTest>

#include <functional>

class PingRecorder : public STSimplePingDelegate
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
    std::function<void(STSimplePing *)> onStart;
    std::function<void(STSimplePing *, const Reply &)> onReply;

    void st_simplePingDidStartWithAddress(STSimplePing *pinger, const QByteArray &address) override
    {
        ++started;
        startAddress = address;
        if (onStart)
            onStart(pinger);
    }
    void st_simplePingDidFailWithError(STSimplePing *, const PingError &error) override
    {
        failures.append(error);
    }
    void st_simplePingDidSendPacket(STSimplePing *, const QByteArray &packet,
                                    quint16 sequenceNumber) override
    {
        sent.append({packet, sequenceNumber, PingError()});
    }
    void st_simplePingDidFailToSendPacket(STSimplePing *, const QByteArray &packet,
                                          quint16 sequenceNumber, const PingError &error) override
    {
        sent.append({packet, sequenceNumber, error});
    }
    void st_simplePingDidReceivePingResponsePacket(STSimplePing *pinger, const QByteArray &packet,
                                                   int timeToLive, quint16 sequenceNumber,
                                                   double timeElapsed) override
    {
        const Reply reply{packet, timeToLive, sequenceNumber, timeElapsed};
        replies.append(reply);
        if (onReply)
            onReply(pinger, reply);
    }
    void st_simplePingDidReceiveUnexpectedPacket(STSimplePing *, const QByteArray &packet) override
    {
        unexpected.append(packet);
    }
};
