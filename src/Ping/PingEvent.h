// One event of a ping session, rendered as the familiar ping output line, and the statistics
// summary of a session's events.
#pragma once

#include <QList>
#include <QString>

class PingEvent
{
public:
    // The kind of event.
    enum Status {
        StatusDidStart = 0,                   // the first socket of the session is open
        StatusDidFailToSendPacket = 1,        // a request could not be sent
        StatusDidReceivePacket = 2,           // an echo reply arrived
        StatusDidReceiveUnexpectedPacket = 3, // some other datagram arrived
        StatusDidTimeout = 4,                 // no reply within the time allowed
        StatusError = 5,                      // the pinger failed (resolution or socket)
        StatusFinished = 6,                   // the session has ended
    };

    QString originalAddress;     // the address the session was asked to ping
    QString IPAddress;           // the resolved address text
    quint64 dateBytesLength = 0; // payload size (start item) or ICMP message length (reply)
    double timeMilliseconds = 0; // round-trip time
    int timeToLive = 0;
    int ICMPSequence = 0;
    int status = StatusDidStart;

    // The ping output line of this event.
    QString description() const;

    // "--- ADDRESS ping statistics ---" and the transmitted/received/loss line, each ending in
    // a newline; whole percentages print without a decimal.
    static QString statistics(const QList<PingEvent> &events);

    // Counts of a list as the statistics see them.
    static int transmittedCount(const QList<PingEvent> &events);
    static int receivedCount(const QList<PingEvent> &events);
};
