/*
 * Renders ping events as text. A single event becomes one output line chosen by its status, while
 * a list is reduced to a transmitted and a received count, from which the loss percentage and the
 * two-line summary follow. Nothing is kept between calls, so the text depends just on the event or
 * list given.
 */
#include "Ping/PingEvent.h"

namespace {

// Lines about a packet name the resolved address; before resolution only the asked one is known.
QString shownAddress(const PingEvent &item)
{
    return item.IPAddress.isEmpty() ? item.originalAddress : item.IPAddress;
}

} // namespace

QString PingEvent::description() const
{
    switch (status) {
    case StatusDidStart:
        return QStringLiteral("PING %1 (%2): %3 data bytes")
            .arg(originalAddress, IPAddress)
            .arg(dateBytesLength);
    case StatusDidFailToSendPacket:
        return QStringLiteral("Fail to send packet to %1: icmp_seq=%2")
            .arg(shownAddress(*this))
            .arg(ICMPSequence);
    case StatusDidReceivePacket:
        return QStringLiteral("%1 bytes from %2: icmp_seq=%3 ttl=%4 time=%5 ms")
            .arg(dateBytesLength)
            .arg(IPAddress)
            .arg(ICMPSequence)
            .arg(timeToLive)
            .arg(QString::asprintf("%.3f", timeMilliseconds));
    case StatusDidReceiveUnexpectedPacket:
        return QStringLiteral("Receive unexpected packet from %1: icmp_seq=%2")
            .arg(shownAddress(*this))
            .arg(ICMPSequence);
    case StatusDidTimeout:
        return QStringLiteral("Request timeout for icmp_seq %1").arg(ICMPSequence);
    case StatusError:
        return QStringLiteral("Can not ping to %1").arg(originalAddress);
    // Also the branch for StatusFinished, which gives "<PingEvent: status 6>".
    default:
        return QStringLiteral("<PingEvent: status %1>").arg(status);
    }
}

// Counts by exclusion, so a start or unexpected-packet item would count too. PingSession leaves
// both out of its list, which makes one counted item stand for one request.
int PingEvent::transmittedCount(const QList<PingEvent> &events)
{
    int count = 0;
    for (const PingEvent &item : events)
        if (item.status != StatusError && item.status != StatusFinished)
            ++count;
    return count;
}

int PingEvent::receivedCount(const QList<PingEvent> &events)
{
    int count = 0;
    for (const PingEvent &item : events)
        if (item.status == StatusDidReceivePacket)
            ++count;
    return count;
}

QString PingEvent::statistics(const QList<PingEvent> &events)
{
    const QString address = events.isEmpty() ? QString() : events.first().originalAddress;
    const int transmitted = transmittedCount(events);
    const int received = receivedCount(events);
    // With nothing transmitted the divisor becomes 1 and the loss 0 instead of a division by zero.
    // Three requests with one reply give 2 / 3 * 100, printed as 66.7%.
    const double loss = double(transmitted - received) / double(qMax(transmitted, 1)) * 100.0;

    // An empty list names no address; the header then reads like ping's without one.
    QString text = address.isEmpty() ? QStringLiteral("--- ping statistics ---\n")
                                     : QStringLiteral("--- %1 ping statistics ---\n").arg(address);
    // Rounding comes before the trimming below: one loss in 3000 is 0.033, prints as 0.0% and ends
    // as 0%.
    QString counts =
        QString::asprintf("%d packets transmitted, %d packets received, %.1f%% packet loss\n",
                          transmitted, received, loss);
    // Whole percentages without a decimal (0%, 100%), others with one (33.3%). Only the
    // counts line is touched, so an address is never rewritten.
    counts.replace(QLatin1String(".0%"), QLatin1String("%"));
    return text + counts;
}
