/*
 * Pings one address a set number of times and reports each outcome through a callback. Every
 * attempt starts the pinger anew; its listener events come back here, and handleEvent either arms
 * the timer for the next attempt or ends the session with a finish item. One single-shot timer
 * bounds the wait for a reply, the other spaces the attempts. The callback may cancel or delete
 * the session, so code that follows a report checks for both before it goes on.
 */
#include "Ping/PingSession.h"

#include <QPointer>

// The caller owns the session; destroying it ends the pinging without a finish item.
std::unique_ptr<PingSession> PingSession::startPingAddress(const QString &address,
                                                           CallbackHandler callbackHandler)
{
    auto session = std::make_unique<PingSession>(address);
    session->setCallbackHandler(std::move(callbackHandler));
    session->startPing();
    return session;
}

// The session is a child of context: if context is destroyed first, done is not called. Otherwise
// it gets the round trip, or no value after a time-out or failure.
void PingSession::pingOnce(const QString &address, QObject *context, RoundTripHandler done,
                           double timeoutMilliseconds, std::shared_ptr<EchoSockets> sockets)
{
    auto *session = new PingSession(address, context, std::move(sockets));
    session->setMaximumPingTimes(1);
    session->setTimeoutMilliseconds(timeoutMilliseconds);
    // Shared because report calls a copy of the handler for each event; a value held in the lambda
    // itself would not carry over from the reply to the finish item.
    auto roundTrip = std::make_shared<std::optional<double>>();
    session->setCallbackHandler(
        [session, roundTrip, done = std::move(done)](const PingEvent &item,
                                                     const std::optional<QList<PingEvent>> &) {
            if (item.status == PingEvent::StatusDidReceivePacket && !*roundTrip)
                *roundTrip = item.timeMilliseconds;
            if (item.status == PingEvent::StatusFinished) {
                // Deferred because this runs inside the session's own methods, often with the
                // pinger's further up the stack.
                session->deleteLater();
                if (done)
                    done(*roundTrip);
            }
        });
    session->startPing();
}

PingSession::PingSession(const QString &address, QObject *parent,
                         std::shared_ptr<EchoSockets> sockets)
    : QObject(parent), m_address(address), m_echoSocket(std::make_unique<IcmpEchoSocket>(address))
{
    m_events.reserve(10);
    // Kept for the whole session: a socket reopened for every attempt would lose the
    // kernel's arrival stamps, which it turns on only a moment after a socket asks.
    m_echoSocket->setEchoSockets(sockets ? std::move(sockets) : std::make_shared<EchoSockets>());
    m_echoSocket->setAddressStyle(IcmpEchoSocket::AddressStyleAny);
    m_echoSocket->setListener(this);

    m_timeoutTimer.setSingleShot(true);
    // Qt's default coarse timers may be off by 5 percent, 25 ms on a 500 ms wait.
    m_timeoutTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &PingSession::timeoutActionFired);
    m_repingTimer.setSingleShot(true);
    m_repingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repingTimer, &QTimer::timeout, this, &PingSession::reping);
}

PingSession::~PingSession()
{
    // Cleared before the stop, so no event can reach a session that is being destroyed.
    m_echoSocket->setListener(nullptr);
    m_echoSocket->stop();
}

void PingSession::startPing()
{
    // A run still in progress is dropped without a finish item, and its events are cleared.
    m_timeoutTimer.stop();
    m_repingTimer.stop();
    m_echoSocket->stop();
    m_finished = false;
    m_repingTimes = 0;
    m_hasStarted = false;
    m_events.clear();
    m_lastError = PingError();
    m_resolvedAddress.clear();
    m_echoSocket->start();
}

void PingSession::reping()
{
    if (m_finished)
        return;
    // The pinger may still be open after a reply, and start needs a stopped one. The name is
    // resolved again for each attempt.
    m_echoSocket->stop();
    m_echoSocket->start();
}

void PingSession::cancel()
{
    // A finished session stays silent: one finish item, and no reping that was still due.
    if (m_finished)
        return;
    // Set before anything is stopped or reported, so late events are ignored and a callback that
    // calls cancel again returns at once.
    m_finished = true;
    m_timeoutTimer.stop();
    m_repingTimer.stop();
    m_echoSocket->stop();
    PingEvent item = makeItem(PingEvent::StatusFinished);
    item.IPAddress = m_resolvedAddress;
    m_events.append(item);
    report(item, true);
}

PingEvent PingSession::makeItem(int status) const
{
    PingEvent item;
    item.status = status;
    item.originalAddress = m_address;
    return item;
}

// False means the callback deleted the session: the caller must return without touching a member.
bool PingSession::report(const PingEvent &item, bool withList)
{
    if (!m_callbackHandler)
        return true;
    // The owner may drop this session from its callback: call a copy and check afterwards.
    const QPointer<PingSession> alive(this);
    const CallbackHandler handler = m_callbackHandler;
    handler(item, withList ? std::optional<QList<PingEvent>>(m_events) : std::nullopt);
    return !alive.isNull();
}

void PingSession::pingStarted(IcmpEchoSocket *pinger, const QByteArray &)
{
    if (m_finished)
        return;
    m_resolvedAddress = pinger->IPAddress();
    const QByteArray packet = pinger->echoRequest();
    if (!m_hasStarted) {
        PingEvent item = makeItem(PingEvent::StatusDidStart);
        item.IPAddress = m_resolvedAddress;
        // A default request is 64 bytes with its header, so 56 are shown here; a reply item gives
        // the full ICMP length.
        item.dateBytesLength = quint64(qMax(0, packet.size() - IcmpEchoSocket::ICMPHeaderLength));
        m_hasStarted = true;
        // The order matters: m_finished may be read only once report has shown that the session
        // still exists.
        if (!report(item, false) || m_finished)
            return;
    }
    // Armed before the send, so a send failure reported from inside sendPacket cancels it
    // and the attempt is not counted a second time as a time-out.
    m_timeoutTimer.start(qMax(0, qRound(m_timeoutMilliseconds)));
    pinger->sendPacket(packet);
}

// Kept for time-out and unexpected-packet items, whose triggers bring no sequence number.
void PingSession::packetSent(IcmpEchoSocket *, const QByteArray &, quint16 sequenceNumber)
{
    m_sequenceNumber = sequenceNumber;
}

void PingSession::packetSendFailed(IcmpEchoSocket *, const QByteArray &, quint16 sequenceNumber,
                                   const PingError &)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    m_sequenceNumber = sequenceNumber;
    PingEvent item = makeItem(PingEvent::StatusDidFailToSendPacket);
    item.ICMPSequence = sequenceNumber;
    item.IPAddress = m_resolvedAddress;
    handleEvent(item);
}

void PingSession::replyReceived(IcmpEchoSocket *pinger, const QByteArray &packet, int timeToLive,
                                quint16 sequenceNumber, double timeElapsed)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    PingEvent item = makeItem(PingEvent::StatusDidReceivePacket);
    item.IPAddress = pinger->IPAddress();
    item.dateBytesLength = quint64(packet.size());
    item.timeToLive = timeToLive;
    // Seconds to milliseconds: 0.0125 becomes 12.5.
    item.timeMilliseconds = timeElapsed * 1000.0;
    item.ICMPSequence = sequenceNumber;
    handleEvent(item);
}

// Ends the wait and uses up an attempt, but handleEvent leaves the item out of the list, so the
// statistics do not count it.
void PingSession::unexpectedPacketReceived(IcmpEchoSocket *, const QByteArray &)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    PingEvent item = makeItem(PingEvent::StatusDidReceiveUnexpectedPacket);
    item.ICMPSequence = m_sequenceNumber;
    item.IPAddress = m_resolvedAddress;
    handleEvent(item);
}

void PingSession::timeoutActionFired()
{
    if (m_finished)
        return;
    PingEvent item = makeItem(PingEvent::StatusDidTimeout);
    item.ICMPSequence = m_sequenceNumber;
    // Stopped before the report, so a late reply cannot give this attempt a second outcome.
    m_echoSocket->stop();
    handleEvent(item);
}

// Ends the session whatever attempts remain. The error is stored before the report so that the
// callback can read lastError; the error item itself is not added to the list.
void PingSession::pingFailed(IcmpEchoSocket *pinger, const PingError &error)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    m_repingTimer.stop();
    m_lastError = error;
    pinger->stop();
    if (!report(makeItem(PingEvent::StatusError), true) || m_finished)
        return;
    m_finished = true;
    PingEvent item = makeItem(PingEvent::StatusFinished);
    item.IPAddress = pinger->IPAddress().isEmpty() ? pinger->hostName() : pinger->IPAddress();
    m_events.append(item);
    report(item, true);
}

void PingSession::handleEvent(const PingEvent &item)
{
    // A request that never left counts as sent and lost, as with ping: an unroutable
    // address shows its loss instead of 0 packets and 0 %.
    if (item.status == PingEvent::StatusDidReceivePacket ||
        item.status == PingEvent::StatusDidTimeout ||
        item.status == PingEvent::StatusDidFailToSendPacket)
        m_events.append(item);
    // With a maximum of 3, outcomes one and two find 0 and 1 below 2 and repeat; the third finds 2
    // and ends the session.
    if (m_repingTimes < m_maximumPingTimes - 1) {
        if (!report(item, true) || m_finished)
            return;
        ++m_repingTimes;
        // The interval runs from the outcome, not from the send, so a slow reply delays the next
        // request.
        m_repingTimer.start(qMax(0, m_repingIntervalMilliseconds));
    } else {
        // No check of m_finished is needed here, as cancel does nothing on a finished session.
        if (!report(item, true))
            return;
        cancel();
    }
}
