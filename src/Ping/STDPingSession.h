// A ping session against one address in the style of the command-line ping tool: one echo
// request at a time, a time-out for each, a pause of a second, until the attempts run out.
// Its socket stays open for the whole session (shared with other sessions when they are
// given the same EchoSockets), so the kernel stamps every reply's arrival.
#pragma once

#include "Ping/EchoSockets.h"
#include "Ping/PingError.h"
#include "Ping/STDPingItem.h"
#include "Ping/STSimplePing.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class STDPingSession : public QObject, private STSimplePingDelegate
{
    Q_OBJECT
public:
    // Receives every item: the start item without a list, every other item with a copy of
    // the items kept for statistics.
    using CallbackHandler = std::function<void(const STDPingItem &item,
                                               const std::optional<QList<STDPingItem>> &pingItems)>;
    // The outcome of pingOnce: the round-trip time in milliseconds, or nothing without reply.
    using RoundTripHandler = std::function<void(std::optional<double> milliseconds)>;

    static constexpr double DefaultTimeoutMilliseconds = 500;
    static constexpr int DefaultMaximumPingTimes = 100;
    static constexpr int RepingIntervalMilliseconds = 1000;

    // Creates a session for the address, stores the callback and starts it. The caller keeps
    // the session and ends it with cancel().
    static std::unique_ptr<STDPingSession> startPingAddress(const QString &address,
                                                            CallbackHandler callbackHandler);

    // Pings the address once and reports the round-trip time, or nothing on time-out or
    // failure. Any number may run at once; those given the same sockets share them. The probe
    // is a child of context: when context goes away first, the probe ends and done is never
    // called.
    static void pingOnce(const QString &address, QObject *context, RoundTripHandler done,
                         double timeoutMilliseconds = DefaultTimeoutMilliseconds,
                         std::shared_ptr<EchoSockets> sockets = {});

    // A session with the defaults (500 ms, 100 attempts), not yet started, on the given
    // sockets or on sockets of its own.
    explicit STDPingSession(const QString &address, QObject *parent = nullptr,
                            std::shared_ptr<EchoSockets> sockets = {});
    ~STDPingSession() override;

    // Starts a new session: no attempts yet, no items kept.
    void startPing();
    // Begins the next attempt with a fresh resolution, on the session's socket.
    void reping();
    // Ends the session: reports the finish item once; nothing is reported after it.
    void cancel();

    bool hasStarted() const { return m_hasStarted; }
    // Attempts completed in this session.
    int repingTimes() const { return m_repingTimes; }
    // Sequence number of the last request handed to the socket (or that failed to send).
    int sequenceNumber() const { return m_sequenceNumber; }
    // Replies, time-outs, failed sends and the finish marker, in order.
    QList<STDPingItem> pingItems() const { return m_pingItems; }
    double timeoutMilliseconds() const { return m_timeoutMilliseconds; }
    void setTimeoutMilliseconds(double milliseconds) { m_timeoutMilliseconds = milliseconds; }
    int maximumPingTimes() const { return m_maximumPingTimes; }
    void setMaximumPingTimes(int times) { m_maximumPingTimes = times; }
    // The pause between one attempt's outcome and the next request; default one second.
    int repingIntervalMilliseconds() const { return m_repingIntervalMilliseconds; }
    void setRepingIntervalMilliseconds(int milliseconds)
    {
        m_repingIntervalMilliseconds = milliseconds;
    }
    QString address() const { return m_address; }
    STSimplePing *simplePing() const { return m_simplePing.get(); }
    CallbackHandler callbackHandler() const { return m_callbackHandler; }
    void setCallbackHandler(CallbackHandler handler) { m_callbackHandler = std::move(handler); }

    // Whether the session has ended (or never started).
    bool isFinished() const { return m_finished; }
    // Why the pinger failed, when the session ended with a cannot-ping item.
    PingError lastError() const { return m_lastError; }

private:
    void st_simplePingDidStartWithAddress(STSimplePing *pinger, const QByteArray &address) override;
    void st_simplePingDidFailWithError(STSimplePing *pinger, const PingError &error) override;
    void st_simplePingDidSendPacket(STSimplePing *pinger, const QByteArray &packet,
                                    quint16 sequenceNumber) override;
    void st_simplePingDidFailToSendPacket(STSimplePing *pinger, const QByteArray &packet,
                                          quint16 sequenceNumber, const PingError &error) override;
    void st_simplePingDidReceivePingResponsePacket(STSimplePing *pinger, const QByteArray &packet,
                                                   int timeToLive, quint16 sequenceNumber,
                                                   double timeElapsed) override;
    void st_simplePingDidReceiveUnexpectedPacket(STSimplePing *pinger,
                                                 const QByteArray &packet) override;

    void timeoutActionFired();
    void handlePingItem(const STDPingItem &item);
    // Reports to the owner; false when the owner deleted this session from its callback.
    bool report(const STDPingItem &item, bool withList);
    STDPingItem makeItem(int status) const;

    bool m_hasStarted = false;
    int m_repingTimes = 0;
    int m_sequenceNumber = 0;
    QList<STDPingItem> m_pingItems;
    double m_timeoutMilliseconds = DefaultTimeoutMilliseconds;
    int m_maximumPingTimes = DefaultMaximumPingTimes;
    int m_repingIntervalMilliseconds = RepingIntervalMilliseconds;
    const QString m_address;
    std::unique_ptr<STSimplePing> m_simplePing;
    CallbackHandler m_callbackHandler;

    QTimer m_timeoutTimer;
    QTimer m_repingTimer;
    bool m_finished = true;
    QString m_resolvedAddress; // the pinger's address text of the latest attempt
    PingError m_lastError;
};
