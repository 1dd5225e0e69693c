/*
 * Drives one STSimplePing through a chain of single echo attempts and turns its delegate calls
 * into items for the callback. Starting the pinger leads to the start handler, which arms the
 * time-out and sends one packet. The outcome, whether reply, unexpected packet, failed send or
 * time-out, goes to handlePingItem, which either arms the reping timer for the next attempt or
 * ends the session through cancel(). A failure of the pinger itself ends the session at once.
 * m_finished is the shared gate: once it is set, late timers and outcomes are ignored.
 */
#include "Ping/STDPingSession.h"

#include <QPointer>

std::unique_ptr<STDPingSession> STDPingSession::startPingAddress(const QString &address,
                                                                 CallbackHandler callbackHandler)
{
    auto session = std::make_unique<STDPingSession>(address);
    session->setCallbackHandler(std::move(callbackHandler));
    session->startPing();
    return session;
}

void STDPingSession::pingOnce(const QString &address, QObject *context, RoundTripHandler done,
                              double timeoutMilliseconds, std::shared_ptr<EchoSockets> sockets)
{
    auto *session = new STDPingSession(address, context, std::move(sockets));
    // With a maximum of 1, the test in handlePingItem is 0 < 0, so the first outcome leads
    // straight to cancel() and its finish item.
    session->setMaximumPingTimes(1);
    session->setTimeoutMilliseconds(timeoutMilliseconds);
    // Held through a shared pointer because report() calls a fresh copy of the handler for each
    // item: a value stored in the lambda itself would be lost between the reply item and the
    // finish item.
    auto roundTrip = std::make_shared<std::optional<double>>();
    session->setCallbackHandler(
        [session, roundTrip, done = std::move(done)](const STDPingItem &item,
                                                     const std::optional<QList<STDPingItem>> &) {
            if (item.status == STDPingItem::StatusDidReceivePacket && !*roundTrip)
                *roundTrip = item.timeMilliseconds;
            if (item.status == STDPingItem::StatusFinished) {
                // Deletion is deferred because this lambda runs inside the session's own report(),
                // whose callers still have to return.
                session->deleteLater();
                if (done)
                    done(*roundTrip);
            }
        });
    session->startPing();
}

STDPingSession::STDPingSession(const QString &address, QObject *parent,
                               std::shared_ptr<EchoSockets> sockets)
    : QObject(parent), m_address(address), m_simplePing(std::make_unique<STSimplePing>(address))
{
    m_pingItems.reserve(10);
    // Kept for the whole session: a socket reopened for every attempt would lose the
    // kernel's arrival stamps, which it turns on only a moment after a socket asks.
    m_simplePing->setEchoSockets(sockets ? std::move(sockets) : std::make_shared<EchoSockets>());
    m_simplePing->setAddressStyle(STSimplePing::AddressStyleAny);
    m_simplePing->setDelegate(this);

    // Both timers fire once and are armed again for each attempt. They are precise because Qt's
    // default coarse timers may be off by 5 percent, which is 25 ms on a 500 ms time-out.
    m_timeoutTimer.setSingleShot(true);
    m_timeoutTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &STDPingSession::timeoutActionFired);
    m_repingTimer.setSingleShot(true);
    m_repingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repingTimer, &QTimer::timeout, this, &STDPingSession::reping);
}

STDPingSession::~STDPingSession()
{
    // The delegate goes first, so that stopping the pinger cannot call back into a session being
    // destroyed. No finish item is reported on this path.
    m_simplePing->setDelegate(nullptr);
    m_simplePing->stop();
}

void STDPingSession::startPing()
{
    // Also restarts a running session: the old run is dropped without a finish item. m_finished
    // has to be false before the pinger starts, or the start handler would return without sending.
    m_timeoutTimer.stop();
    m_repingTimer.stop();
    m_simplePing->stop();
    m_finished = false;
    m_repingTimes = 0;
    m_hasStarted = false;
    m_pingItems.clear();
    m_lastError = PingError();
    m_resolvedAddress.clear();
    m_simplePing->start();
}

void STDPingSession::reping()
{
    if (m_finished)
        return;
    // The restarted pinger comes back through the start handler, where m_hasStarted keeps a second
    // start item from being reported.
    m_simplePing->stop();
    m_simplePing->start();
}

void STDPingSession::cancel()
{
    // A finished session stays silent: one finish item, and no reping that was still due.
    if (m_finished)
        return;
    // Set before the pinger stops and the callback runs, so that a nested cancel() from the
    // callback returns at once instead of adding a second finish item.
    m_finished = true;
    m_timeoutTimer.stop();
    m_repingTimer.stop();
    m_simplePing->stop();
    STDPingItem item = makeItem(STDPingItem::StatusFinished);
    item.IPAddress = m_resolvedAddress;
    m_pingItems.append(item);
    report(item, true);
}

STDPingItem STDPingSession::makeItem(int status) const
{
    STDPingItem item;
    item.status = status;
    item.originalAddress = m_address;
    return item;
}

bool STDPingSession::report(const STDPingItem &item, bool withList)
{
    if (!m_callbackHandler)
        return true;
    // The owner may drop this session from its callback: call a copy and check afterwards.
    const QPointer<STDPingSession> alive(this);
    const CallbackHandler handler = m_callbackHandler;
    // Running the copy also lets the callback install another handler while it is being called.
    // The list is copied as it stands, so an item that belongs in it must be appended before this
    // call.
    handler(item, withList ? std::optional<QList<STDPingItem>>(m_pingItems) : std::nullopt);
    return !alive.isNull();
}

void STDPingSession::st_simplePingDidStartWithAddress(STSimplePing *pinger, const QByteArray &)
{
    if (m_finished)
        return;
    // Remembered here so that later items, including the finish item made after the pinger has
    // stopped, can still carry the address.
    m_resolvedAddress = pinger->IPAddress();
    const QByteArray packet = pinger->packetWithPingData();
    if (!m_hasStarted) {
        STDPingItem item = makeItem(STDPingItem::StatusDidStart);
        item.IPAddress = m_resolvedAddress;
        // The start item gives the payload size without the ICMP header. The lower bound of 0
        // keeps a packet shorter than the header from wrapping to a huge unsigned number.
        item.dateBytesLength = quint64(qMax(0, packet.size() - STSimplePing::ICMPHeaderLength));
        m_hasStarted = true;
        // The order of the test matters: when report() returns false this object is gone, and
        // m_finished must not be read. A callback that cancelled the session also prevents the
        // send.
        if (!report(item, false) || m_finished)
            return;
    }
    // Armed before the send, so a send failure reported from inside sendPacket cancels it
    // and the attempt is not counted a second time as a time-out.
    m_timeoutTimer.start(qMax(0, qRound(m_timeoutMilliseconds)));
    pinger->sendPacket(packet);
}

void STDPingSession::st_simplePingDidSendPacket(STSimplePing *, const QByteArray &,
                                                quint16 sequenceNumber)
{
    // Kept for outcomes that bring no number of their own: the time-out and the unexpected packet
    // are labelled with it.
    m_sequenceNumber = sequenceNumber;
}

void STDPingSession::st_simplePingDidFailToSendPacket(STSimplePing *, const QByteArray &,
                                                      quint16 sequenceNumber, const PingError &)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    m_sequenceNumber = sequenceNumber;
    STDPingItem item = makeItem(STDPingItem::StatusDidFailToSendPacket);
    item.ICMPSequence = sequenceNumber;
    item.IPAddress = m_resolvedAddress;
    handlePingItem(item);
}

void STDPingSession::st_simplePingDidReceivePingResponsePacket(STSimplePing *pinger,
                                                               const QByteArray &packet,
                                                               int timeToLive,
                                                               quint16 sequenceNumber,
                                                               double timeElapsed)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    STDPingItem item = makeItem(STDPingItem::StatusDidReceivePacket);
    item.IPAddress = pinger->IPAddress();
    item.dateBytesLength = quint64(packet.size());
    item.timeToLive = timeToLive;
    // The pinger's seconds become milliseconds, so 0.0125 is reported as 12.5.
    item.timeMilliseconds = timeElapsed * 1000.0;
    item.ICMPSequence = sequenceNumber;
    handlePingItem(item);
}

void STDPingSession::st_simplePingDidReceiveUnexpectedPacket(STSimplePing *, const QByteArray &)
{
    if (m_finished)
        return;
    // An unexpected packet ends the wait and uses up the attempt like any other outcome, but
    // handlePingItem leaves it out of the kept items.
    m_timeoutTimer.stop();
    STDPingItem item = makeItem(STDPingItem::StatusDidReceiveUnexpectedPacket);
    item.ICMPSequence = m_sequenceNumber;
    item.IPAddress = m_resolvedAddress;
    handlePingItem(item);
}

void STDPingSession::timeoutActionFired()
{
    if (m_finished)
        return;
    STDPingItem item = makeItem(STDPingItem::StatusDidTimeout);
    item.ICMPSequence = m_sequenceNumber;
    // Stopped before the outcome is handled, so that a late reply does not become a second outcome
    // of the same attempt.
    m_simplePing->stop();
    handlePingItem(item);
}

void STDPingSession::st_simplePingDidFailWithError(STSimplePing *pinger, const PingError &error)
{
    if (m_finished)
        return;
    m_timeoutTimer.stop();
    m_repingTimer.stop();
    m_lastError = error;
    pinger->stop();
    // The error item is reported but not kept in the list. If the callback cancels the session
    // here, cancel() has already reported the finish item, and the check avoids another.
    if (!report(makeItem(STDPingItem::StatusError), true) || m_finished)
        return;
    m_finished = true;
    STDPingItem item = makeItem(STDPingItem::StatusFinished);
    // The host name stands in when the pinger has no address text to show.
    item.IPAddress = pinger->IPAddress().isEmpty() ? pinger->hostName() : pinger->IPAddress();
    m_pingItems.append(item);
    report(item, true);
}

void STDPingSession::handlePingItem(const STDPingItem &item)
{
    // A request that never left counts as sent and lost, as with ping: an unroutable
    // address shows its loss instead of 0 packets and 0 %.
    if (item.status == STDPingItem::StatusDidReceivePacket ||
        item.status == STDPingItem::StatusDidTimeout ||
        item.status == STDPingItem::StatusDidFailToSendPacket)
        m_pingItems.append(item);
    // With a maximum of 3, the first two outcomes see 0 < 2 and 1 < 2 and schedule another
    // attempt; the third sees 2 < 2 and finishes. A maximum of 0 or less still allows one attempt,
    // since the test comes after the outcome.
    if (m_repingTimes < m_maximumPingTimes - 1) {
        if (!report(item, true) || m_finished)
            return;
        ++m_repingTimes;
        // The pause counts from the outcome, not from the send: with the defaults, requests that
        // time out are about 1500 ms apart.
        m_repingTimer.start(qMax(0, m_repingIntervalMilliseconds));
    } else {
        // Only deletion needs checking here, because cancel() does nothing if the callback has
        // already ended the session.
        if (!report(item, true))
            return;
        cancel();
    }
}
