// A ping session against one address in the style of the command-line ping tool: one echo
// request at a time, a time-out for each, a pause of a second, until the attempts run out.
// Its socket stays open for the whole session (shared with other sessions when they are
// given the same EchoSockets), so the kernel stamps every reply's arrival.
#pragma once

#include "Ping/EchoSockets.h"
#include "Ping/IcmpEchoSocket.h"
#include "Ping/PingError.h"
#include "Ping/PingEvent.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class PingSession : public QObject, private IcmpEchoListener
{
    Q_OBJECT
public:
    // Receives every item: the start item without a list, every other item with a copy of
    // the items kept for statistics.
    using CallbackHandler =
        std::function<void(const PingEvent &item, const std::optional<QList<PingEvent>> &events)>;
    // The outcome of pingOnce: the round-trip time in milliseconds, or nothing without reply.
    using RoundTripHandler = std::function<void(std::optional<double> milliseconds)>;

    static constexpr double DefaultTimeoutMilliseconds = 500;
    static constexpr int DefaultMaximumPingTimes = 100;
    static constexpr int RepingIntervalMilliseconds = 1000;

    // Creates a session for the address, stores the callback and starts it. The caller keeps
    // the session and ends it with cancel().
    static std::unique_ptr<PingSession> startPingAddress(const QString &address,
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
    explicit PingSession(const QString &address, QObject *parent = nullptr,
                         std::shared_ptr<EchoSockets> sockets = {});
    ~PingSession() override;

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
    QList<PingEvent> events() const { return m_events; }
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
    IcmpEchoSocket *echoSocket() const { return m_echoSocket.get(); }
    CallbackHandler callbackHandler() const { return m_callbackHandler; }
    void setCallbackHandler(CallbackHandler handler) { m_callbackHandler = std::move(handler); }

    // Whether the session has ended (or never started).
    bool isFinished() const { return m_finished; }
    // Why the pinger failed, when the session ended with a cannot-ping item.
    PingError lastError() const { return m_lastError; }

private:
    void pingStarted(IcmpEchoSocket *pinger, const QByteArray &address) override;
    void pingFailed(IcmpEchoSocket *pinger, const PingError &error) override;
    void packetSent(IcmpEchoSocket *pinger, const QByteArray &packet,
                    quint16 sequenceNumber) override;
    void packetSendFailed(IcmpEchoSocket *pinger, const QByteArray &packet, quint16 sequenceNumber,
                          const PingError &error) override;
    void replyReceived(IcmpEchoSocket *pinger, const QByteArray &packet, int timeToLive,
                       quint16 sequenceNumber, double timeElapsed) override;
    void unexpectedPacketReceived(IcmpEchoSocket *pinger, const QByteArray &packet) override;

    void timeoutActionFired();
    void handleEvent(const PingEvent &item);
    // Reports to the owner; false when the owner deleted this session from its callback.
    bool report(const PingEvent &item, bool withList);
    PingEvent makeItem(int status) const;

    bool m_hasStarted = false;
    int m_repingTimes = 0;
    int m_sequenceNumber = 0;
    QList<PingEvent> m_events;
    double m_timeoutMilliseconds = DefaultTimeoutMilliseconds;
    int m_maximumPingTimes = DefaultMaximumPingTimes;
    int m_repingIntervalMilliseconds = RepingIntervalMilliseconds;
    const QString m_address;
    std::unique_ptr<IcmpEchoSocket> m_echoSocket;
    CallbackHandler m_callbackHandler;

    QTimer m_timeoutTimer;
    QTimer m_repingTimer;
    bool m_finished = true;
    QString m_resolvedAddress; // the pinger's address text of the latest attempt
    PingError m_lastError;
};
